/*
 * Builds the "video" command, whose options select one of several jobs: run the player or the base
 * application with scripted actions, write one picture of a host file, or print the scans and play
 * lists of the device. The options write into one shared VideoState, configure refuses
 * combinations that do not fit, prepare fills the card and installs programs, and run does the
 * job. The three stages test the modes in the same order, explorer or base application first, then
 * play, so a new mode needs its place in each of them.
 */
#include "tools/devsim/video_subcommand.h"

#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "media/kinolet/io/format_sniffer.h"
#include "media/kinolet/library/media_folder.h"
#include "media/kinolet/library/media_scanner.h"
#include "media/kinolet/library/media_types.h"
#include "media/kinolet/library/play_list_file.h"
#include "media/kinolet/library/user_play_list.h"
#include "tools/devsim/video_frame.h"
#include "tools/devsim/video_play.h"
#include "tools/devsim/video_screens.h"
#include "tools/devsim/host_tree.h"
#include "tools/devsim/utf_text.h"

namespace kinolet {
namespace {

// What the options have collected. --shot and --script both add to playing.actions, so the play,
// explore and generic modes draw on a single action list, while --play sets only the name beside
// it.
struct VideoState {
  std::filesystem::path card;
  bool scan = false;
  VideoFrameRequest frame;
  bool play = false;
  VideoPlayRequest playing;
  bool explore = false;
  bool generic = false;
  std::string start;
};

using devsim::Utf8;

std::string Hex(uint32_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

// Each folder is scanned just before it is printed, and the recursion does the same for its
// children with the same selector. At depth 2 the folder's path has four spaces before it and its
// items six.
void PrintFolder(std::ostream& out, CMediaFolder& folder, int32_t selector, int depth) {
  folder.ScanFolders(selector, false);
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  out << indent << Utf8(folder.GetPath()) << "\n";
  for (int32_t i = 0; i < folder.GetItemCount(); ++i) {
    const CMediaItem* item = folder.GetItem(i);
    // The format comes from the media item, the container from a separate look at the file by its
    // path. Printing both shows a file where the two differ.
    const uint32_t detected = DetectMediaFileFormat(item->GetPath().c_str(), false);
    out << indent << "  " << Utf8(item->GetName()) << "  type " << item->GetMediaType() << "  format "
        << Hex(static_cast<uint32_t>(item->GetFormat())) << "  container " << Hex(detected) << "\n";
  }
  for (int32_t i = 0; i < folder.GetChildCount(); ++i) {
    if (CMediaFolder* child = folder.GetSortedFolder(i)) PrintFolder(out, *child, selector, depth + 1);
  }
}

// Prints a list and then its child lists one level deeper. A child's heading gets the same indent
// as its parent's items, because both stand two spaces further in than the parent's heading.
void PrintList(std::ostream& out, const CMediaList& list, int depth) {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  out << indent << Utf8(list.GetName()) << " (id " << list.GetId() << ", " << list.GetListItemCount() << " items)\n";
  for (int32_t i = 0; i < list.GetListItemCount(); ++i) {
    const CMediaItem* item = list.GetListItem(i);
    // An item that is no longer valid stays in the output with a mark, so the number of lines
    // agrees with the item count in the heading.
    out << indent << "  " << Utf8(item->GetPath()) << (item->IsValid() ? "" : "  (missing)") << "\n";
  }
  for (int32_t i = 0; i < list.GetChildCount(); ++i) PrintList(out, *list.GetChild(i), depth + 1);
}

}  // namespace

devsim::Subcommand VideoSubcommand(devsim::DeviceSettings&) {
  // The lambdas below hold copies of this pointer, which keeps the state alive after the function
  // returns and lets the later stages see what the options stored.
  auto s = std::make_shared<VideoState>();
  devsim::Subcommand sub;
  sub.name = "video";
  sub.summary =
      "the video player's view of a storage card: folders, media types, formats, play lists; "
      "or the picture the player engine shows of FILE at a device time; or \"Kinolet.exe\" playing a card file "
      "(--play)";
  sub.options = {
      {"--card", "DIR", "host folder copied onto the device's storage card (\\SDMMC)",
       [s](const std::string& v, std::string& error) {
         if (!std::filesystem::is_directory(v)) {
           error = "--card takes an existing folder";
           return false;
         }
         s->card = v;
         return true;
       }},
      {"", "FILE", "a host media file for --frame and --png",
       [s](const std::string& v, std::string& error) {
         if (!std::filesystem::is_regular_file(v)) {
           error = "FILE must be an existing file";
           return false;
         }
         s->frame.file = v;
         return true;
       }},
      {"--frame", "T", "device time in seconds (from the start of play) of the picture written by --png",
       [s](const std::string& v, std::string& error) {
         char* end = nullptr;
         const double t = std::strtod(v.c_str(), &end);
         // The end pointer catches text without a number and trailing characters such as "5s". The
         // range test is written as a negation so that "nan", which strtod accepts, is refused
         // too: its comparisons are false.
         if (end == v.c_str() || *end != '\0' || !(t >= 0 && t <= 3600)) {
           error = "--frame takes seconds from 0 to 3600";
           return false;
         }
         s->frame.seconds = t;
         return true;
       }},
      {"--png", "OUT.png", "write the picture of FILE at --frame to this PNG file",
       [s](const std::string& v, std::string&) {
         s->frame.png = v;
         return true;
       }},
      {"--play", "NAME",
       "start \"Kinolet.exe\" by its path on the card's file NAME (full screen first); with --root a later run "
       "resumes it, paused where it was",
       [s](const std::string& v, std::string& error) {
         // The name is later joined to the card's root path, so separators, "." and ".." are
         // refused to keep it a plain name in the top folder.
         if (v.empty() || v.find_first_of("/\\") != std::string::npos || v == "." || v == "..") {
           error = "--play takes a file name of the card's top folder";
           return false;
         }
         s->play = true;
         s->playing.name = v;
         return true;
       }},
      {"--explore", "", "with --card: the device build's explorer opened over its player (at 0.8 s)",
       [s](const std::string&, std::string&) {
         s->explore = true;
         return true;
       }},
      {"--app", "generic", "with --card: the base application (explorer as main window, photos in the photo viewer)",
       [s](const std::string& v, std::string& error) {
         if (v != "generic") {
           error = "--app takes \"generic\"";
           return false;
         }
         s->generic = true;
         return true;
       }},
      {"--args", "TEXT", "with --app generic: the program's command line (\"1\", \"2\", \"3\" or a device folder)",
       [s](const std::string& v, std::string&) {
         s->start = v;
         return true;
       }},
      {"--shot", "T:FILE", "with --play, --explore or --app: write the screen as PNG at device second T; may repeat",
       [s](const std::string& v, std::string& error) { return AddPlayAction(s->playing, "shot", v, error); }},
      {"--script", "FILE",
       "with --play: lines \"shot T:FILE\", \"tap T:X,Y\", \"key T:VK\", \"call T:start|end\", \"usb T:1\", \"card "
       "T:in|out\" or \"open T:NAME\"; "
       "with --explore or --app: shot, tap, dtap (double tap), key and card lines",
       [s](const std::string& v, std::string& error) { return ReadScreensScript(s->playing, v, error); }},
      {"--scan", "", "print what the video, music and photo scans show, and the stored play lists",
       [s](const std::string&, std::string&) {
         s->scan = true;
         return true;
       }},
  };
  // Checks the options as a whole, since each option's own check sees only its value. An empty
  // result accepts them; other text is the error. The modes that work on the storage card also
  // switch it on in the settings here.
  sub.configure = [s](devsim::DeviceSettings& settings) -> std::string {
    if (s->explore && s->generic) return "video: --explore and --app generic go apart";
    if (!s->start.empty() && !s->generic) return "video: --args goes with --app generic";
    // Tested before --play because --explore may be combined with it: the file then becomes the
    // command line of the explored player. With the play branch first, that pair would be checked
    // as a plain play and its dtap lines refused.
    if (s->explore || s->generic) {
      if (s->card.empty()) return "video: --explore and --app need --card";
      if (s->generic && s->play) return "video: --play goes with --explore, not --app generic";
      settings.storageCard = true;
      return {};
    }
    if (s->play) {
      if (s->card.empty()) return "video: --play needs --card";
      // The script reader accepts dtap in all modes, because it cannot know which other options
      // are given. Only here is the mode settled, so a plain play refuses the verb here.
      for (const PlayAction& a : s->playing.actions) {
        if (a.verb == "dtap") return "video: dtap goes with --explore or --app";
      }
      settings.storageCard = true;
      return {};
    }
    // No mode that runs a program was chosen if control gets here, so collected actions would have
    // nothing to act on.
    if (!s->playing.actions.empty()) return "video: --shot and --script go with --play, --explore or --app";
    // Either one alone is an error: the picture needs both a source and a target. This branch
    // leaves the storage card setting as it is.
    if (!s->frame.file.empty() || !s->frame.png.empty()) {
      if (s->frame.file.empty() || s->frame.png.empty()) return "video: FILE and --png go together";
      return {};
    }
    if (!s->scan) return "video: nothing to do (give --scan, --play NAME, or FILE --frame T --png OUT.png)";
    // A scan is accepted without --card; prepare then copies nothing onto the card.
    settings.storageCard = true;
    return {};
  };
  sub.prepare = [s](devsim::Session& session) -> std::string {
    std::string error;
    // The copy comes before the installation, and a failed copy ends the preparation with its
    // error text.
    if (!s->card.empty() && !devsim::CopyHostTree(s->card, session.Device().FileSystemRoot() / "SDMMC", error))
      return error;
    if (s->explore || s->generic)
      return PrepareScreens(session, s->generic ? ScreensMode::Generic : ScreensMode::Explore);
    if (s->play) return PreparePlayer(session);
    return {};
  };
  sub.run = [s](devsim::Session& session) -> int {
    if (s->explore || s->generic) {
      VideoScreensRequest request;
      request.mode = s->generic ? ScreensMode::Generic : ScreensMode::Explore;
      // With --explore and --play clip.avi the command line is "\SDMMC\clip.avi"; with --explore
      // alone it is empty. The base application gets the --args text, which may be empty as well.
      request.commandLine = s->generic ? s->start : (s->play ? "\\SDMMC\\" + s->playing.name : std::string());
      request.script = s->playing;
      return RunVideoScreens(session, request);
    }
    if (s->play) return RunVideoPlay(session, s->playing);
    // configure has made sure that an output name came with the file.
    if (!s->frame.file.empty()) {
      const std::string error = WriteVideoFrame(session, s->frame);
      if (!error.empty()) {
        session.Err() << "video: " << error << "\n";
        return 1;
      }
      return 0;
    }
    std::ostream& out = session.Out();
    session.RunAsGuest([&] {
      CMediaScanner scanner;
      const struct {
        const char* name;
        int32_t selector;
      } scans[] = {{"video", kScanVideo}, {"music", kScanAudio}, {"photo", kScanPhoto}};
      for (const auto& scan : scans) {
        out << "[" << scan.name << " scan]\n";
        // A new folder object for each selector keeps the items of one scan out of the listing of
        // the next.
        CMediaFolder card(u"SDMMC");
        card.SetPath(u"\\SDMMC");
        PrintFolder(out, card, scan.selector, 0);
      }
      out << "[play lists]\n";
      const char16_t* const folder = u"\\ShellDisk\\VideoPlayer";
      CUserPlayList lists(u"MyList");
      // A false result covers both a store that does not exist and one that could not be read
      // fully, so Exists is asked afterwards to tell the two apart.
      if (lists.LoadFromFolder(folder)) {
        PrintList(out, lists, 0);
      } else if (!CPlayListFile::Exists(folder)) {
        out << "none stored\n";
      } else {
        // What the explorer shows of a damaged file.
        out << "damaged file, the lists read from it:\n";
        PrintList(out, lists, 0);
      }
    });
    return 0;
  };
  return sub;
}

}  // namespace kinolet
