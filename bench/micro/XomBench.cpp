// The per-item costs of the XOM side: variable-length counts, the string
// table, finding a scheme type by an element's name, and the scan for the
// next "CTNR" that ends a container. Each reports items (or bytes) per
// second, so the time per item is its inverse.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <random>
#include <string>
#include <vector>

#include "scheme/Scheme.h"
#include "util/ByteReader.h"
#include "util/ByteWriter.h"
#include "xom/StringTable.h"

namespace quarvel {
namespace {

constexpr size_t kItems = 1 << 14;

// Counts and references as files hold them: mostly small, some large.
std::vector<uint32_t> EverydayCounts() {
  std::mt19937 rng(3);
  std::vector<uint32_t> v(kItems);
  for (auto& n : v) n = rng() % 4 == 0 ? rng() % 100000 : rng() % 100;
  return v;
}

void BmWriteVarInt(benchmark::State& state) {
  const std::vector<uint32_t> counts = EverydayCounts();
  ByteBuffer out;
  out.reserve(5 * kItems);
  for (auto _ : state) {
    out.clear();
    for (uint32_t n : counts) WriteVarInt(out, n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
}

void BmReadVarInt(benchmark::State& state) {
  ByteBuffer bytes;
  for (uint32_t n : EverydayCounts()) WriteVarInt(bytes, n);
  for (auto _ : state) {
    ByteReader in(bytes.data(), bytes.size());
    uint64_t sum = 0;
    for (size_t i = 0; i < kItems; ++i) sum += in.VarInt();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
}

// Names as archives repeat them: a few thousand distinct texts, each met
// many times.
std::vector<std::string> RepeatedNames() {
  std::mt19937 rng(4);
  std::vector<std::string> names(kItems);
  for (auto& s : names) s = "node_" + std::to_string(rng() % 4000) + "_mesh";
  return names;
}

// The encoder's use: every string value looked up, new ones added.
void BmStringTableFindOrAdd(benchmark::State& state) {
  const std::vector<std::string> names = RepeatedNames();
  for (auto _ : state) {
    StringTable table;
    for (const std::string& s : names) benchmark::DoNotOptimize(table.FindOrAdd(s));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
}

constexpr char kScheme[] = R"(<xomSCHM Xgame="WUM">
  <XContainer>
    <XNode guid="{00000000-0000-0000-0000-000000000001}" Xver="1"><Name>XString</Name></XNode>
    <XGroup guid="{00000000-0000-0000-0000-000000000002}" Xver="1"><Children href="XNode"/></XGroup>
    <XTransform guid="{00000000-0000-0000-0000-000000000003}" Xver="1"><Scale>XFloat</Scale></XTransform>
    <XMaterial guid="{00000000-0000-0000-0000-000000000004}" Xver="1"><Diffuse>XColor</Diffuse></XMaterial>
    <XImage guid="{00000000-0000-0000-0000-000000000005}" Xver="1"><Width>XUInt</Width></XImage>
    <XIndexSet guid="{00000000-0000-0000-0000-000000000006}" Xver="1"><Indices>XUInt16</Indices></XIndexSet>
  </XContainer>
</xomSCHM>)";

// One lookup per object element: its name, in the letter case it was written.
void BmSchemeTypeLookup(benchmark::State& state) {
  pugi::xml_document doc;
  doc.load_string(kScheme);
  const Scheme scheme(doc.document_element());
  const std::vector<std::string> names = {"XNode", "XGroup", "xtransform", "XMaterial", "XImage", "XIndexSet"};
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(scheme.FindSchemeType(name));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

// Loading a file searches each container's bytes for the next "CTNR":
// megabytes of texture or vertex data without one in the worst case.
void BmCtnrScan(benchmark::State& state) {
  std::mt19937 rng(5);
  std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)));
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  for (size_t i = 0; i + 4 <= bytes.size(); ++i)  // no prefix by chance: the whole block is searched
    if (bytes[i] == 'C' && bytes[i + 1] == 'T' && bytes[i + 2] == 'N' && bytes[i + 3] == 'R') bytes[i] = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FindBytes(bytes, "CTNR"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BmWriteVarInt);
BENCHMARK(BmReadVarInt);
BENCHMARK(BmStringTableFindOrAdd);
BENCHMARK(BmSchemeTypeLookup);
BENCHMARK(BmCtnrScan)->Arg(16 << 20);

}  // namespace
}  // namespace quarvel
