/*
 * Reads and writes cabinet archives held in memory through libgcab, and converts between manifest
 * text and a list of placements, one "member|device path" per line. The two halves share no data
 * and no state. The fallible functions return an empty optional or false and, if the caller passed
 * an error string, fill it with the reason. GLib objects are held by GPtr or released by hand, and
 * results are copied into standard containers before their source is released.
 */
#include "install/cabinet/cabinet.h"

#include <libgcab.h>

#include <memory>
#include <sstream>

namespace cabinet {
namespace {

// Gives up one GObject reference, so a GPtr must be built from a pointer whose reference the
// caller owns.
template <class T>
struct GUnref {
  void operator()(T* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

// Takes ownership of e: the text is copied before the error is freed, and e must not be used
// afterwards.
std::string TakeError(GError* e) {
  std::string text = e != nullptr && e->message != nullptr ? e->message : "unknown error";
  if (e != nullptr) g_error_free(e);
  return text;
}

}  // namespace

std::optional<std::vector<Member>> ReadCabinet(std::span<const uint8_t> bytes, std::string* error) {
  // The stream reads straight from the caller's memory without copying or freeing it, so bytes
  // must stay valid until the function returns.
  GPtr<GInputStream> in(g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
  GPtr<GCabCabinet> cab(gcab_cabinet_new());
  GError* e = nullptr;
  if (!gcab_cabinet_load(cab.get(), in.get(), nullptr, &e)) {
    if (error) *error = "not a cabinet: " + TakeError(e);
    return std::nullopt;
  }
  // With no target path the files are unpacked into memory, which is what makes their bytes
  // available in the loop below.
  if (!gcab_cabinet_extract(cab.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &e)) {
    if (error) *error = "cannot extract: " + TakeError(e);
    return std::nullopt;
  }
  std::vector<Member> members;
  GPtrArray* folders = gcab_cabinet_get_folders(cab.get());
  // Files of all folders go into one flat list in cabinet order; which folder a file came from is
  // not kept.
  for (guint i = 0; folders != nullptr && i < folders->len; ++i) {
    auto* folder = static_cast<GCabFolder*>(g_ptr_array_index(folders, i));
    GSList* files = gcab_folder_get_files(folder);
    for (GSList* f = files; f != nullptr; f = f->next) {
      auto* file = static_cast<GCabFile*>(f->data);
      Member m;
      m.name = gcab_file_get_name(file);
      // A file without bytes still yields a member, with empty contents.
      if (GBytes* b = gcab_file_get_bytes(file)) {
        gsize size = 0;
        const auto* data = static_cast<const uint8_t*>(g_bytes_get_data(b, &size));
        m.bytes.assign(data, data + size);
      }
      members.push_back(std::move(m));
    }
    // Frees the list cells only; the files still belong to the folder.
    g_slist_free(files);
  }
  return members;
}

bool WriteCabinet(const std::vector<Member>& members, std::vector<uint8_t>& out, std::string* error) {
  GPtr<GCabCabinet> cab(gcab_cabinet_new());
  // A plain pointer, unlike cab, so each exit from here on has to release it.
  GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_NONE);
  GError* e = nullptr;
  for (const Member& m : members) {
    GBytes* bytes = g_bytes_new(m.bytes.data(), m.bytes.size());
    GCabFile* file = gcab_file_new_with_bytes(m.name.c_str(), bytes);
    // The file holds its own reference to the bytes, and the folder later one to the file, so the
    // local ones are dropped at once.
    g_bytes_unref(bytes);
    const bool added = gcab_folder_add_file(folder, file, FALSE, nullptr, &e);
    g_object_unref(file);
    if (!added) {
      g_object_unref(folder);
      if (error) *error = TakeError(e);
      return false;
    }
  }
  if (!gcab_cabinet_add_folder(cab.get(), folder, &e)) {
    g_object_unref(folder);
    if (error) *error = TakeError(e);
    return false;
  }
  g_object_unref(folder);
  GPtr<GOutputStream> stream(g_memory_output_stream_new_resizable());
  // The stream is closed before its buffer is read, and out is assigned only after both steps
  // succeed, so a failure leaves it unchanged.
  if (!gcab_cabinet_write_simple(cab.get(), stream.get(), nullptr, nullptr, nullptr, &e) ||
      !g_output_stream_close(stream.get(), nullptr, &e)) {
    if (error) *error = TakeError(e);
    return false;
  }
  auto* mem = G_MEMORY_OUTPUT_STREAM(stream.get());
  const auto* data = static_cast<const uint8_t*>(g_memory_output_stream_get_data(mem));
  // The data size counts the bytes written, while the growing buffer itself may be larger.
  out.assign(data, data + g_memory_output_stream_get_data_size(mem));
  return true;
}

std::optional<std::vector<Placement>> ParseManifest(std::string_view text, std::string* error) {
  std::vector<Placement> out;
  size_t lineNo = 0;
  // Ends the parse at the first bad line, so a caller never gets a partial list. Blank and comment
  // lines are counted too, which keeps the number in step with the text.
  auto fail = [&](const std::string& why) {
    if (error) *error = "manifest line " + std::to_string(lineNo) + ": " + why;
    return std::nullopt;
  };
  while (!text.empty()) {
    ++lineNo;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still handled; the text then becomes empty and ends the
    // loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const size_t bar = line.find('|');
    if (bar == std::string_view::npos) return fail("no '|'");
    Placement p{std::string(line.substr(0, bar)), std::string(line.substr(bar + 1))};
    if (p.member.empty()) return fail("no member name");
    const std::string& path = p.devicePath;
    // A lone backslash is refused too, since it names nothing below the root.
    if (path.size() < 2 || path[0] != '\\') return fail("the device path is not absolute");
    std::string_view rest = std::string_view(path).substr(1);
    // Checks the path part by part: "\a\b" gives "a" and "b", while "\a\\b" and "\a\" each produce
    // an empty part and are refused.
    while (true) {
      const size_t slash = rest.find('\\');
      const std::string_view part = rest.substr(0, slash);
      if (part.empty() || part == "." || part == "..") return fail("bad part in the device path");
      for (const char c : part) {
        // Without the cast, bytes above 0x7F could be negative where char is signed and be refused
        // as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == ':' || c == '"' || c == '/' || c == '*' || c == '?') {
          return fail("bad character in the device path");
        }
      }
      if (slash == std::string_view::npos) break;
      rest = rest.substr(slash + 1);
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::string FormatManifest(const std::vector<Placement>& placements) {
  std::ostringstream s;
  // Fields are written unchanged, so the text reads back only if they already meet the rules of
  // ParseManifest.
  for (const Placement& p : placements) s << p.member << '|' << p.devicePath << '\n';
  return s.str();
}

}  // namespace cabinet
