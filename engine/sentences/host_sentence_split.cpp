#include "engine/sentences/host_sentence_split.h"

#include <cstring>

namespace {

void Finish(HostSentenceSplit* s, HostSentenceFn take, void* user) {
  if (s->length != 0 && s->overflow == 0) take(s->text, s->length, user);
  s->length = 0;
  s->star = 0;
  s->overflow = 0;
}

}  // namespace

void Host_Split_Reset(HostSentenceSplit* s) { std::memset(s, 0, sizeof *s); }

void Host_Split_Bytes(HostSentenceSplit* s, const char* bytes, size_t n, HostSentenceFn take, void* user) {
  for (size_t i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      Finish(s, take, user);
      continue;
    }
    if (c == '$') {
      // A new sentence: whatever came before it never ended.
      s->length = 0;
      s->star = 0;
      s->overflow = 0;
    }
    if (s->overflow != 0) continue;
    if (s->length >= kHostSentenceMax) {
      s->overflow = 1;
      s->length = 0;
      s->star = 0;
      continue;
    }
    s->text[s->length++] = c;
    if (c == '*' && s->star == 0) s->star = s->length;
    // Two checksum digits end the sentence even when its line end is missing or comes later.
    if (s->star != 0 && s->length == s->star + 2) Finish(s, take, user);
  }
}
