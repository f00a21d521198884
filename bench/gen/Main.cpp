// quarvel_bench_gen: writes the benchmark scheme and archives.
//
//   quarvel_bench_gen scheme OUT.dat [--types N]
//   quarvel_bench_gen mesh   OUT.xml [--bytes N] [--nine-digits] [--seed S]
//   quarvel_bench_gen graph  OUT.xml [--containers N] [--seed S]
//   quarvel_bench_gen image  OUT.xml --raw-dir DIR [--max-size N] [--seed S]
//
// Output is deterministic for given arguments. Each archive run prints one
// JSON line describing what was written (container count, archive size,
// shape details) for bench/run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "Shapes.h"

namespace {

using namespace quarvel::bench;

[[noreturn]] void Usage() {
  std::fputs(
      "usage: quarvel_bench_gen scheme OUT.dat [--types N]\n"
      "       quarvel_bench_gen mesh OUT.xml [--bytes N] [--nine-digits] [--seed S]\n"
      "       quarvel_bench_gen graph OUT.xml [--containers N] [--seed S]\n"
      "       quarvel_bench_gen image OUT.xml --raw-dir DIR [--max-size N] [--seed S]\n",
      stderr);
  std::exit(64);
}

uint64_t Number(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);  // accepts 1e6
  if (!end || *end || value < 0) Usage();
  return static_cast<uint64_t>(value);
}

void Print(const Summary& s) {
  std::printf("{\"shape\":\"%s\",\"containers\":%zu,\"archive_bytes\":%zu%s}\n", s.shape.c_str(), s.containers,
              s.archive_bytes, s.extra_json.c_str());
}

int Run(int argc, char** argv) {
  if (argc < 3) Usage();
  const std::string command = argv[1];
  const std::string out = argv[2];
  MeshOptions mesh;
  GraphOptions graph;
  ImageOptions image;
  size_t scheme_types = 0;
  mesh.out = graph.out = image.out = out;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (arg == "--seed") {
      mesh.seed = graph.seed = image.seed = Number(value());
    } else if (arg == "--bytes") {
      mesh.target_bytes = Number(value());
    } else if (arg == "--nine-digits") {
      mesh.nine_digits = true;
    } else if (arg == "--containers") {
      graph.containers = Number(value());
    } else if (arg == "--raw-dir") {
      image.raw_dir = value();
    } else if (arg == "--types") {
      scheme_types = Number(value());
    } else if (arg == "--max-size") {
      image.max_size = static_cast<int>(Number(value()));
    } else {
      Usage();
    }
  }
  if (command == "scheme") {
    WriteScheme(out, scheme_types);
  } else if (command == "mesh") {
    Print(WriteMesh(mesh));
  } else if (command == "graph") {
    Print(WriteGraph(graph));
  } else if (command == "image") {
    if (image.raw_dir.empty()) Usage();
    Print(WriteImages(image));
  } else {
    Usage();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quarvel_bench_gen: %s\n", e.what());
    return 1;
  }
}
