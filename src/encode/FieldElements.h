#pragma once

#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "encode/CaseInsensitive.h"

namespace quarvel {

// The children of one archive element (an object or a collection item), found
// by field name without regard to case, in document order. A small element
// keeps its children in runs of one name (a collection's items usually stand
// together), so a field's lookup compares one name per run; an element with
// many children gets a hash index instead. Names are compared where pugixml
// keeps them, as terminated strings: most compares end at the first
// character, so no name is measured.
class FieldElements {
 public:
  [[gnu::always_inline]] explicit FieldElements(pugi::xml_node parent) {
    size_t count = 0;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
      // Only elements have names: text nodes (mixed content) never match.
      const char* name = child.name();
      if (name[0] == '\0') continue;
      if (count < kLinearLimit) {
        new (&children_.nodes[count]) pugi::xml_node(child);
        if (run_count_ == 0 || !Equals(runs_[run_count_ - 1].name, name))
          runs_[run_count_++] = Run{name, static_cast<uint32_t>(count), static_cast<uint32_t>(count)};
        ++runs_[run_count_ - 1].end;
      }
      ++count;
    }
    if (count <= kLinearLimit) {
      distinct_ = RunNamesDistinct();
      return;
    }
    indexed_ = true;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
      if (child.type() == pugi::node_element) index_[child.name()].nodes.push_back(child);
  }

  // The children named `name` without regard to case, in document order.
  // Valid until the next call on this object.
  [[gnu::always_inline]] std::span<const pugi::xml_node> Named(std::string_view name) const {
    if (indexed_) {
      auto it = index_.find(name);
      if (it == index_.end()) return {};
      it->second.asked = true;
      return it->second.nodes;
    }
    if (distinct_) {
      // At most one run matches. Fields come in the order their elements
      // were written, so the search starts behind the last match.
      for (size_t k = 0; k < run_count_; ++k) {
        const size_t r = cursor_ + k < run_count_ ? cursor_ + k : cursor_ + k - run_count_;
        if (!EqualsIgnoringCase(runs_[r].name, name)) continue;
        asked_runs_ |= uint64_t{1} << r;
        cursor_ = r + 1 < run_count_ ? r + 1 : 0;
        return std::span<const pugi::xml_node>(children_.nodes + runs_[r].begin, runs_[r].end - runs_[r].begin);
      }
      return {};
    }
    std::span<const pugi::xml_node> found;
    size_t gathered = 0;  // matches_ is used once a second run matches
    for (size_t r = 0; r < run_count_; ++r) {
      const Run& run = runs_[r];
      if (!EqualsIgnoringCase(run.name, name)) continue;
      asked_runs_ |= uint64_t{1} << r;
      std::span<const pugi::xml_node> nodes(children_.nodes + run.begin, run.end - run.begin);
      if (found.empty()) {
        found = nodes;
        continue;
      }
      if (gathered == 0) gathered = Gather(found, 0);
      gathered = Gather(nodes, gathered);
    }
    return gathered ? std::span<const pugi::xml_node>(matches_.nodes, gathered) : found;
  }

  // The first child whose name is exactly `name`.
  [[gnu::always_inline]] pugi::xml_node FirstExact(std::string_view name) const {
    if (!indexed_) {
      for (size_t r = 0; r < run_count_; ++r) {
        if (!Equals(runs_[r].name, name)) continue;
        asked_runs_ |= uint64_t{1} << r;
        return children_.nodes[runs_[r].begin];
      }
      return pugi::xml_node();
    }
    for (pugi::xml_node child : Named(name))
      if (name == child.name()) return child;
    return pugi::xml_node();
  }

  // True when every child's name was asked for (the usual case, checked
  // without a walk).
  bool AllAsked() const {
    return !indexed_ &&
           (run_count_ == 64 ? asked_runs_ == ~uint64_t{0} : asked_runs_ == (uint64_t{1} << run_count_) - 1);
  }

  // Calls `f` for every child element whose name no lookup asked for.
  template <typename F>
  void ForEachUnasked(F&& f) const {
    if (!indexed_) {
      for (size_t r = 0; r < run_count_; ++r)
        if (!(asked_runs_ >> r & 1))
          for (uint32_t i = runs_[r].begin; i < runs_[r].end; ++i) f(children_.nodes[i]);
      return;
    }
    for (const auto& [name, named] : index_)
      if (!named.asked)
        for (pugi::xml_node node : named.nodes) f(node);
  }

 private:
  // A terminated name against a field name (which holds no NUL).
  [[gnu::always_inline]] static bool EqualsIgnoringCase(const char* z, std::string_view name) {
    for (char c : name)
      if (LowerAsciiChar(*z++) != LowerAsciiChar(c)) return false;
    return *z == '\0';
  }
  [[gnu::always_inline]] static bool Equals(const char* z, std::string_view name) {
    for (char c : name)
      if (*z++ != c) return false;
    return *z == '\0';
  }
  static bool Equals(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
  static bool EqualsIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0'; ++a, ++b)
      if (LowerAsciiChar(*a) != LowerAsciiChar(*b)) return false;
    return *b == '\0';
  }

  // True when no two runs share a name (without regard to case). Checked
  // for a handful of runs only; more are searched in full.
  bool RunNamesDistinct() const {
    if (run_count_ > kDistinctCheckLimit) return false;
    for (size_t a = 0; a < run_count_; ++a)
      for (size_t b = a + 1; b < run_count_; ++b)
        if (EqualsIgnoringCase(runs_[a].name, runs_[b].name)) return false;
    return true;
  }

  // Children [begin, end) of children_ that share one name.
  struct Run {
    const char* name;
    uint32_t begin, end;
  };

  // Scanning a few dozen runs beats building a hash index for them.
  static constexpr size_t kLinearLimit = 64;
  static constexpr size_t kDistinctCheckLimit = 16;

  // Room for nodes that are constructed only where used: pugixml's node
  // constructor is a library call, and most of the room stays empty.
  union NodeRoom {
    NodeRoom() {}
    pugi::xml_node nodes[kLinearLimit];
  };
  // Appends `nodes` to matches_ at `at`; returns the new count.
  size_t Gather(std::span<const pugi::xml_node> nodes, size_t at) const {
    for (pugi::xml_node node : nodes) new (&matches_.nodes[at++]) pugi::xml_node(node);
    return at;
  }

  NodeRoom children_;  // the first min(count, kLinearLimit) are constructed
  std::array<Run, kLinearLimit> runs_;
  size_t run_count_ = 0;
  bool distinct_ = false;
  mutable size_t cursor_ = 0;  // the run after the last match (distinct runs)
  mutable NodeRoom matches_;
  bool indexed_ = false;
  // Which runs (or, indexed, which names) a lookup asked for: the rest are
  // no fields of the type.
  struct Children {
    std::vector<pugi::xml_node> nodes;
    mutable bool asked = false;
  };
  std::unordered_map<std::string_view, Children, CaseInsensitiveHash, CaseInsensitiveEqual> index_;
  mutable uint64_t asked_runs_ = 0;  // bit r: run r (kLinearLimit runs at most)
  static_assert(kLinearLimit <= 64, "one bit per run");
};

}  // namespace quarvel
