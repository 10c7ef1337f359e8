/*
 * Runs a small program on the simulated device that works on the contact book through Namebook,
 * with the host moving files in and out around it. The prepare step installs the library and the
 * program and copies the vCard files into an import folder on the device, under the paths the
 * guest will open. The run step starts the program, waits for it, and copies newly written cards
 * from the storage card to the host. Host and guest share one state object, which carries the
 * orders in and the collected text and exit code out. The text is printed at the end, after the
 * guest has stopped.
 */
#include "tools/devsim/contacts_subcommand.h"

#include <memory>
#include <ostream>
#include <set>
#include <sstream>

#include "bluetooth/namebook/namebook_exports.h"
#include "bluetooth/namebook/namebook_module.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/process.h"
#include "ce/sim/catalogue.h"
#include "tools/devsim/utf_text.h"

namespace devsim {
namespace {

constexpr const char16_t* kProgramPath = u"\\ShellDisk\\Shell\\NamebookTool.exe";
// The same folder as kImportDevice, seen from the host; the two must change together, or the
// program will not find the staged files.
constexpr const char* kImportFolder = "MyFlashDisk/Import";  // under the device's file system
constexpr const char16_t* kImportDevice = u"\\MyFlashDisk\\Import\\";
constexpr const char* kCardFolder = "SDMMC/Contacts";

// Captions of the 18 fields, in field order.
constexpr const char* kFieldNames[kPimFieldCount] = {
    "first name",  "last name",  "home phone", "work phone",   "mobile phone", "other phone",
    "home street", "home city",  "home state", "home zip",     "home country", "work street",
    "work city",   "work state", "work zip",   "work country", "company",      "e-mail"};

// Shared by the option parsers, the host steps and the guest program. The two streams gather text
// in memory, so the host can add its own lines and print everything once the guest is done.
struct ContactsState {
  std::vector<std::filesystem::path> imports;
  std::vector<std::pair<std::u16string, std::string>> staged;  // device path, the file as given
  bool list = false;
  std::filesystem::path exportDir;
  int order = -1;  // -1: unchanged
  std::ostringstream out;
  std::ostringstream refused;
  int exitCode = 0;
};

// A field on one line: its line breaks shown as \n.
std::string OneLine(const std::string& text) {
  // A pair "\r\n" counts as one break: its "\r" is skipped and the "\n" writes the mark. A lone
  // "\r" or "\n" also gives one mark.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

// The guest program: runs on the device with Namebook loaded.
int ContactsProgram(ContactsState& s) {
  const ce::HMODULE module = ce::LoadLibrary(u"Namebook.dll");
  if (!module) {
    s.refused << "devsim contacts: Namebook.dll cannot be loaded\n";
    return 1;
  }
  bool changed = false;
  // Setting the order it already has would cause a needless save, so it is compared first.
  if (s.order >= 0 && static_cast<ce::DWORD>(s.order) != LumPimGetOrderType()) {
    LumPimSetOrderType(static_cast<ce::DWORD>(s.order));
    changed = true;
  }
  for (const auto& [path, name] : s.staged) {
    if (!LumPimIsValidVcard(path.c_str())) {
      s.refused << "refused " << name << ": cannot be opened\n";
    } else if (LumPimGetItemCount() >= 400) {
      s.refused << "refused " << name << ": the book is full (400 contacts)\n";
    } else {
      // The last error also carries news after a success (ERROR_MORE_DATA), so a value left by an
      // earlier call must be cleared first. It is read right after the add, before another call
      // can change it.
      ce::SetLastError(0);
      const bool added = LumPimAddVcard(path.c_str()) != 0;
      const ce::DWORD why = ce::GetLastError();
      if (!added && why == ce::ERROR_INVALID_DATA) {
        s.refused << "refused " << name << ": no name or number in it\n";
      } else if (!added) {
        s.refused << "refused " << name << ": cannot be read\n";
      } else {
        s.out << "imported " << name;
        if (why == ce::ERROR_MORE_DATA) s.out << " (its first card only: the other cards were not read)";
        const int leftOut = LumPimGetVcardNumbersLeftOut();
        if (leftOut > 0) {
          s.out << " (" << leftOut << (leftOut == 1 ? " number" : " numbers")
                << " left out: a contact holds one home, work, mobile and other number)";
        }
        s.out << "\n";
        changed = true;
      }
    }
    // Removes the staged copy whether it was imported or refused; the host's file is not touched.
    ce::DeleteFile(path.c_str());
  }
  // One save covers the new order and all the imports, and a run that changed nothing does not
  // write the book.
  if (changed) {
    if (LumPimSaveDatabase()) {
      s.out << "saved " << LumPimGetItemCount() << " contacts\n";
    } else {
      s.refused << "devsim contacts: the book cannot be saved\n";
      s.exitCode = 1;
    }
  }
  const int count = LumPimGetItemCount();
  if (s.list) {
    s.out << count << " contacts, ordered by " << (LumPimGetOrderType() == 1 ? "last" : "first") << " name\n";
    for (int i = 0; i < count; ++i) {
      PimContactFields fields{};
      LumPimGetContact(i, &fields);
      s.out << "contact " << i << "\n";
      // Fields are read by index and named from kFieldNames, so that table must keep the library's
      // field order. Empty fields are left out.
      for (int f = 0; f < kPimFieldCount; ++f) {
        const std::u16string value(fields.text[f]);
        if (!value.empty()) s.out << "  " << kFieldNames[f] << ": " << OneLine(Utf8(value)) << "\n";
      }
    }
  }
  if (!s.exportDir.empty()) {
    ce::CreateDirectory(u"\\SDMMC\\Contacts", nullptr);
    // A contact that fails does not stop the rest; it is reported and turns the exit code to 1.
    for (int i = 0; i < count; ++i) {
      if (!LumPimGenerateVCard(i, nullptr)) {
        s.refused << "devsim contacts: contact " << i << " cannot be exported\n";
        s.exitCode = 1;
      }
    }
  }
  ce::FreeLibrary(module);
  return s.exitCode;
}

// A folder that does not exist gives an empty set: with the error code the iterator starts at its
// end instead of throwing.
std::set<std::filesystem::path> FilesIn(const std::filesystem::path& dir) {
  std::set<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) files.insert(e.path());
  return files;
}

}  // namespace

Subcommand ContactsSubcommand(DeviceSettings&) {
  auto s = std::make_shared<ContactsState>();
  Subcommand sub;
  sub.name = "contacts";
  sub.summary = "the contacts library on a device root: import vCards, list, export, sort order";
  sub.options = {
      {"--import", "FILE.vcf", "add the contact of a vCard file to the book; may repeat",
       [s](const std::string& v, std::string&) {
         s->imports.emplace_back(v);
         return true;
       }},
      {"--list", "", "print every contact with its fields",
       [s](const std::string&, std::string&) { return s->list = true; }},
      {"--export", "DIR", "write every contact as a card file (as the export to the card does) into DIR",
       [s](const std::string& v, std::string&) {
         s->exportDir = v;
         return true;
       }},
      {"--order", "first|last", "sort by first or last name (kept for every program)",
       [s](const std::string& v, std::string& error) {
         if (v != "first" && v != "last") {
           error = "--order takes first or last";
           return false;
         }
         // The same numbers as the library's order type, where 1 is the last name.
         s->order = v == "first" ? 0 : 1;
         return true;
       }},
  };
  sub.configure = [s](DeviceSettings& settings) -> std::string {
    // The export writes to the storage card first, so the card has to be in before the device
    // starts.
    if (!s->exportDir.empty()) settings.storageCard = true;
    return {};
  };
  sub.prepare = [s](Session& session) -> std::string {
    ce::sim::Device& device = session.Device();
    if (!Namebook_Install(device)) return "cannot install Namebook.dll";
    ce::sim::ProgramSpec program;
    program.fileName = "NamebookTool.exe";
    program.main = [s](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) { return ContactsProgram(*s); };
    session.RunAsGuest([] {
      // Made through the device, parents first. The host's copy_file below needs the import folder
      // to exist.
      for (const char16_t* folder :
           {u"\\ShellDisk", u"\\ShellDisk\\Shell", u"\\MyFlashDisk", u"\\MyFlashDisk\\Import"}) {
        ce::CreateDirectory(folder, nullptr);
      }
    });
    if (session.PowerCut()) return {};  // cut while the folders were made: the host adds nothing
    if (!ce::sim::InstallProgram(device, kProgramPath, program)) return "cannot install the contacts tool";
    // The vCard files go into the device before the program reads them.
    const std::filesystem::path staging = device.FileSystemRoot() / kImportFolder;
    int n = 0;
    for (const std::filesystem::path& file : s->imports) {
      // The running number keeps files of the same name from different folders apart: "0_a.vcf"
      // and "1_a.vcf".
      const std::string name = std::to_string(n++) + "_" + file.filename().string();
      std::error_code ec;
      std::filesystem::copy_file(file, staging / name, std::filesystem::copy_options::overwrite_existing, ec);
      // A file that cannot be copied is reported and left out of `staged`; the others are still
      // imported.
      if (ec || !std::filesystem::is_regular_file(file)) {
        s->refused << "refused " << file.string() << ": cannot be read\n";
        continue;
      }
      // The device path is what the guest opens; the host path is kept for the messages, so the
      // user sees the name that was typed.
      s->staged.emplace_back(kImportDevice + Utf16(name), file.string());
    }
    return {};
  };
  sub.run = [s](Session& session) -> int {
    const std::filesystem::path card = session.Device().FileSystemRoot() / kCardFolder;
    // Taken before the program runs: the cards it writes are recognised later as the names missing
    // from this set.
    const auto before = FilesIn(card);
    // Starts at 1 so that a program that could not be started counts as a failure.
    ce::DWORD code = 1;
    session.RunAsGuest([&] {
      ce::PROCESS_INFORMATION pi;
      if (!ce::CreateProcess(kProgramPath, nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
        return;
      }
      // The exit code is final, and the shared state complete, only after the process has ended.
      ce::WaitForSingleObject(pi.hProcess, ce::INFINITE);
      ce::GetExitCodeProcess(pi.hProcess, &code);
      ce::CloseHandle(pi.hProcess);
    });
    if (session.PowerCut()) {
      // The device is off: what the tool printed before the cut, and where the power went. The
      // files stay as the device left them; nothing is exported.
      session.Out() << s->out.str() << DescribeCut(ce::sim::GetPowerCutRecord(session.Device())) << "\n";
      session.Err() << s->refused.str();
      return 0;
    }
    if (!s->exportDir.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(s->exportDir, ec);
      // Cards that were on the storage card before the run are passed over. A failed copy is
      // reported and makes the exit code 1, but the remaining cards are still copied.
      for (const auto& file : FilesIn(card)) {
        if (before.count(file)) continue;
        std::filesystem::copy_file(file, s->exportDir / file.filename(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
          s->refused << "devsim contacts: cannot write " << (s->exportDir / file.filename()).string() << "\n";
          code = 1;
        } else {
          s->out << "exported " << (s->exportDir / file.filename()).string() << "\n";
        }
      }
    }
    session.Out() << s->out.str();
    session.Err() << s->refused.str();
    return static_cast<int>(code);
  };
  return sub;
}

}  // namespace devsim
