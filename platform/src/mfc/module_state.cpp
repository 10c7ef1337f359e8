/*
 * Picks the module whose resources are in use. The innermost ModuleStateScope of the calling
 * thread wins, then the choice made with AfxSetResourceHandle, then the program itself. Scopes
 * push onto a stack kept per thread id and pop on destruction, with one mutex guarding stacks and
 * choice alike.
 */
#include "mfc/module_state.h"

#include <map>
#include <mutex>
#include <vector>

#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/sim/process_local.h"

namespace mfc {

namespace {

struct ResourceChoice {
  std::mutex mu;
  ce::HINSTANCE processChoice;                             // null: the program
  std::map<ce::DWORD, std::vector<ce::HINSTANCE>> scopes;  // by thread id
};

const ce::sim::ProcessLocal<ResourceChoice> kChoice;

}  // namespace

ce::HINSTANCE AfxGetInstanceHandle() { return ce::GetModuleHandle(nullptr); }

ce::HINSTANCE AfxGetResourceHandle() {
  ResourceChoice& choice = *kChoice;
  {
    std::lock_guard<std::mutex> lock(choice.mu);
    const auto it = choice.scopes.find(ce::GetCurrentThreadId());
    if (it != choice.scopes.end() && !it->second.empty()) return it->second.back();
    if (choice.processChoice) return choice.processChoice;
  }
  return AfxGetInstanceHandle();
}

void AfxSetResourceHandle(ce::HINSTANCE module) {
  ResourceChoice& choice = *kChoice;
  std::lock_guard<std::mutex> lock(choice.mu);
  choice.processChoice = module;
}

ModuleStateScope::ModuleStateScope(ce::HINSTANCE module) {
  ResourceChoice& choice = *kChoice;
  std::lock_guard<std::mutex> lock(choice.mu);
  choice.scopes[ce::GetCurrentThreadId()].push_back(module);
}

// Pops the stack of the thread it runs on, so a scope must end on the thread that began it,
// innermost first. An emptied stack is erased, which keeps the map free of finished threads.
ModuleStateScope::~ModuleStateScope() {
  ResourceChoice& choice = *kChoice;
  std::lock_guard<std::mutex> lock(choice.mu);
  const auto it = choice.scopes.find(ce::GetCurrentThreadId());
  if (it == choice.scopes.end()) return;
  if (!it->second.empty()) it->second.pop_back();
  if (it->second.empty()) choice.scopes.erase(it);
}

}  // namespace mfc
