// The installed shell kept aside while a new one is installed. An installation first moves the
// shell folder (and the digital-TV and video-player folders) aside with one rename each; the old
// shell stays whole there until every package of the new one is installed, and only then is it
// dropped. A start that finds a shell kept aside knows that an installation did not finish: the
// installation card goes on with it, or, without the card, the kept shell is brought back in
// place of the half installed one, so the device always starts a whole shell, old or new.
//
// The video-player folder also holds what the person keeps (the play lists, the resume file):
// once its package is in, every file of the kept folder that the package did not bring is copied
// into the new one, and only then is anything kept dropped.
//
// The shell kept aside is the sign of an unfinished installation: it is made last (after the
// video-player and digital-TV folders) and dropped first, each by one rename. Before the restart
// that leads to an installation, only the shell's entry program is set aside (renamed in its
// folder), so that the next start runs the card's autorun; a start without the card renames it
// back.
#pragma once

namespace install {

inline constexpr const char16_t* kShellFolder = u"\\ShellDisk\\Shell";
inline constexpr const char16_t* kDtvFolder = u"\\ShellDisk\\DTV";
inline constexpr const char16_t* kKeptShellFolder = u"\\ShellDisk\\Shell.old";
inline constexpr const char16_t* kKeptDtvFolder = u"\\ShellDisk\\DTV.old";
inline constexpr const char16_t* kVideoFolder = u"\\ShellDisk\\VideoPlayer";
inline constexpr const char16_t* kKeptVideoFolder = u"\\ShellDisk\\VideoPlayer.old";
inline constexpr const char16_t* kDroppedShellFolder = u"\\ShellDisk\\Shell.drop";
inline constexpr const char16_t* kShellProgram = u"\\ShellDisk\\Shell\\WynShell.exe";
inline constexpr const char16_t* kKeptShellProgram = u"\\ShellDisk\\Shell\\WynShell.exe.old";

// A shell is kept aside: an installation began and did not finish.
bool InstallationUnderWay();

// Sets the shell's entry program aside before the restart that leads to an installation; false
// when it cannot be (the platform's last error tells why).
bool KeepShellProgramAside();

// Moves the shell (and, with `withDtv`, the digital-TV folder, and the video-player folder when
// there is one beside a shell) aside for an installation. When a shell is kept aside already (an earlier
// installation did not finish), that one stays the old shell and what was installed since is
// removed. False when the shell could not be moved (the platform's last error tells why); the
// shell is then where it was. A video-player folder that cannot be moved is installed over.
bool KeepShellAside(bool withDtv);

// After the video-player package: every file of the kept video-player folder that the package
// did not bring (the person's play lists, whatever else is there) is copied into the new folder;
// the kept folder is only read, so a start cut in the copy still finds it whole. Without a new
// folder (no package installed one) the kept folder is put back as it was.
void CopyKeptPlayerFiles();

// The installation is whole: the kept shell, digital-TV and video-player folders are removed.
void DropKeptShell();

// At a start without an installation going on: a shell kept aside comes back in place of a half
// installed one, its entry program too, and what a finished installation left to remove is
// removed.
void BringBackKeptShell();

}  // namespace install
