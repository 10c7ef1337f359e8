/*
 * Keeps the modules and programs known to a device, looked up by file name without regard to case.
 * Modules and programs live in separate lists that share the same templates for adding, finding
 * and listing.
 */
#include "ce/sim/catalogue.h"

#include <algorithm>
#include <cctype>

namespace ce::sim {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast matters because tolower is undefined for negative char values.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

template <class Spec>
void Put(std::deque<Spec>& list, Spec spec) {
  for (Spec& s : list) {
    if (SameName(s.fileName, spec.fileName)) {
      // A second spec of the same name replaces the first in place, so a pointer from an earlier
      // Find sees the new content.
      s = std::move(spec);
      return;
    }
  }
  // Appending to a deque leaves its elements where they are, so spec pointers held by loaded
  // modules stay valid.
  list.push_back(std::move(spec));
}

template <class Spec>
const Spec* Find(const std::deque<Spec>& list, std::string_view name) {
  for (const Spec& s : list) {
    if (SameName(s.fileName, name)) return &s;
  }
  return nullptr;
}

template <class Spec>
std::vector<std::string> Names(const std::deque<Spec>& list) {
  std::vector<std::string> names;
  for (const Spec& s : list) names.push_back(s.fileName);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void Catalogue::AddModule(ModuleSpec spec) { Put(modules_, std::move(spec)); }
void Catalogue::AddProgram(ProgramSpec spec) { Put(programs_, std::move(spec)); }
const ModuleSpec* Catalogue::FindModule(std::string_view fileName) const { return Find(modules_, fileName); }
const ProgramSpec* Catalogue::FindProgram(std::string_view fileName) const { return Find(programs_, fileName); }
std::vector<std::string> Catalogue::ModuleNames() const { return Names(modules_); }
std::vector<std::string> Catalogue::ProgramNames() const { return Names(programs_); }

}  // namespace ce::sim
