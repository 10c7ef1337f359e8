/*
 * Lists the music library of a simulated device. The options fill a shared MusicState, configure
 * checks it, and prepare copies the host folders into the device's file system and installs the
 * library. Run then loads that library in a process of its own, has it prepare its database from
 * those storages and prints where each storage's data came from, followed by the songs, albums and
 * authors. The copies must be in place before run, since the database is built from them.
 */
#include "tools/devsim/music_subcommand.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/sim/catalogue.h"
#include "media/songstore/songstore_exports.h"
#include "media/songstore/songstore_module.h"
#include "media/tunedeck/app/tunedeck_app.h"
#include "tools/devsim/host_tree.h"
#include "tools/devsim/utf_text.h"

namespace songstore {
namespace {

struct MusicState {
  std::filesystem::path card;
  std::filesystem::path flash;
  bool list = false;
};

using devsim::Utf8;

using PrepareFn = ce::BOOL (*)();
using SetOrderFn = ce::BOOL (*)(_ORDER_TYPE);
using CountFn = int32_t (*)(int32_t);
using GetItemFn = ce::BOOL (*)(int32_t, CFileInfo*, int32_t);

// The library's exports, found by name at run time; they may be called only between LoadLibrary
// and FreeLibrary.
struct Bound {
  PrepareFn prepare = nullptr;
  SetOrderFn setOrder = nullptr;
  CountFn count = nullptr;
  GetItemFn get = nullptr;
};

// The text as the player's lists draw it: "&&" is one "&", a single "&" marks the next
// character and is not drawn.
std::string Shown(const mfc::CString& text) {
  std::u16string shown;
  const std::u16string& s = text.str();
  for (size_t i = 0; i < s.size(); ++i) {
    // The index moves on only when the character is "&", so the one after it is pushed whatever it
    // is: "R&&B" gives "R&B" and "R&B" gives "RB". A lone "&" at the end has nothing to mark and
    // ends the loop.
    if (s[i] == u'&' && ++i == s.size()) break;
    shown.push_back(s[i]);
  }
  return Utf8(shown);
}

void PrintView(std::ostream& out, const Bound& lib, _ORDER_TYPE order, const char* heading) {
  // The order is a setting kept inside the library, so it has to be set before the items are
  // counted and fetched.
  lib.setOrder(order);
  const int32_t n = lib.count(0);
  out << "[" << heading << "] " << n << "\n";
  for (int32_t i = 0; i < n; ++i) {
    CFileInfo item;
    // An item that cannot be fetched is passed over, so the heading's number can be larger than
    // the rows printed.
    if (!lib.get(i, &item, 0)) continue;
    if (order == ORDER_TITLE) {
      // The path is printed as it is, without Shown, so an "&" in a file name stays visible.
      out << "  " << Shown(item.m_strTitle) << " | " << Shown(item.m_strAuthor) << " | " << Shown(item.m_strAlbum)
          << " | " << Utf8(item.m_strFilePath) << "\n";
    } else {
      out << "  " << Shown(order == ORDER_ALBUM ? item.m_strAlbum : item.m_strAuthor) << "\n";
    }
  }
}

}  // namespace

devsim::Subcommand MusicSubcommand(devsim::DeviceSettings&) {
  auto s = std::make_shared<MusicState>();
  devsim::Subcommand sub;
  sub.name = "music";
  sub.summary = "the music library: storages scanned or their database files read; songs, albums, authors";
  auto folder = [](std::filesystem::path& to, const char* option) {
    // The callback keeps a plain reference into MusicState and does not own it. The state lives on
    // through the other callbacks, which capture the shared pointer, so at least one of those must
    // be kept as long as this one.
    return [&to, option](const std::string& v, std::string& error) {
      if (!std::filesystem::is_directory(v)) {
        error = std::string(option) + " takes an existing folder";
        return false;
      }
      to = v;
      return true;
    };
  };
  sub.options = {
      {"--card", "DIR", "host folder copied onto the device's storage card (\\SDMMC)", folder(s->card, "--card")},
      {"--flash", "DIR", "host folder copied onto the internal flash (\\MyFlashDisk)", folder(s->flash, "--flash")},
      {"--list", "", "prepare the database as the audio player does and print songs, albums and authors",
       [s](const std::string&, std::string&) {
         s->list = true;
         return true;
       }},
  };
  sub.configure = [s](devsim::DeviceSettings& settings) -> std::string {
    if (!s->list) return "music: nothing to do (give --list)";
    if (s->card.empty()) return "music: --card DIR is needed";
    // The device needs a storage card for the --card folder, which prepare copies into SDMMC.
    settings.storageCard = true;
    return {};
  };
  sub.prepare = [s](devsim::Session& session) -> std::string {
    std::string error;
    const auto root = session.Device().FileSystemRoot();
    if (!devsim::CopyHostTree(s->card, root / "SDMMC", error)) return error;
    // The flash folder is optional: an empty path skips the copy, while a failed copy ends prepare
    // with its error.
    if (!s->flash.empty() && !devsim::CopyHostTree(s->flash, root / "MyFlashDisk", error)) return error;
    if (!Songstore_Install(session.Device())) return "music: cannot install Songstore.dll";
    return {};
  };
  sub.run = [s](devsim::Session& session) -> int {
    std::ostream& out = session.Out();
    int code = 0;
    // Prepared in a process of the audio player's program: the database reads the excluded
    // folders from the file beside the program, as the player's own prepare does.
    auto player = session.Device().NewProcess(u"Tunedeck.exe");
    ce::sim::SetProgramPath(*player, kTunedeckPath);
    // A return in here leaves only the lambda, so a failure is carried out through code, which run
    // returns at the end.
    session.RunInProcess(*player, [&] {
      const ce::HMODULE module = ce::LoadLibrary(kSongstorePath);
      if (module == ce::HMODULE{}) {
        session.Err() << "music: Songstore.dll cannot be loaded\n";
        code = 1;
        return;
      }
      Bound lib;
      lib.prepare = reinterpret_cast<PrepareFn>(ce::GetProcAddress(module, "LumPrepareDatabase"));
      lib.setOrder = reinterpret_cast<SetOrderFn>(ce::GetProcAddress(module, "LumSetOrderType"));
      lib.count = reinterpret_cast<CountFn>(ce::GetProcAddress(module, "LumGetItemCount"));
      lib.get = reinterpret_cast<GetItemFn>(ce::GetProcAddress(module, "LumGetMusicItem"));
      // Checked together before the first call, so that no null pointer is called; the library is
      // freed on this way out as well.
      if (!lib.prepare || !lib.setOrder || !lib.count || !lib.get) {
        session.Err() << "music: an export of Songstore.dll is missing\n";
        code = 1;
        ce::FreeLibrary(module);
        return;
      }
      lib.prepare();
      out << "[prepare]\n";
      {
        // Held while the load reports are read, as r refers to data inside the database. The block
        // ends the lock before PrintView calls into the library again.
        DatabaseLock lock;
        // Storage 0 is the internal flash and 1 the card, the same order as the names printed
        // below.
        for (int32_t storage = 0; storage < 2; ++storage) {
          const CMusicDatabase::LoadReport& r = MusicDatabase().LastLoad(storage);
          out << "  " << (storage == 0 ? "\\MyFlashDisk" : "\\SDMMC") << ": "
              << (r.scanned ? "scanned, wrote " : "read ") << Utf8(r.path) << "\n";
        }
        if (const int32_t leftOut = MusicDatabase().LeftOutCount(); leftOut > 0) {
          out << "  left out: " << leftOut << " songs (the library holds " << songstore::kMaxItems << ")\n";
        }
      }
      PrintView(out, lib, ORDER_TITLE, "songs");
      PrintView(out, lib, ORDER_ALBUM, "albums");
      PrintView(out, lib, ORDER_AUTHOR, "authors");
      // Comes after the last view, because the pointers in lib lead into the module.
      ce::FreeLibrary(module);
    });
    return code;
  };
  return sub;
}

}  // namespace songstore
