// "ksiPlayFolder.lst": layout, versions, damaged files and lists that survive a restart.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <tuple>

#include "ce/files.h"
#include "media/kinolet/library/play_list_file.h"
#include "media/kinolet/library/user_play_list.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet {
namespace {

using test::PlayerDevice;

// Little-endian field writer for hand-built files.
class Builder {
 public:
  Builder& I32(int32_t v) { return Le(static_cast<uint32_t>(v), 4); }
  Builder& I16(int16_t v) { return Le(static_cast<uint16_t>(v), 2); }
  Builder& I64(int64_t v) { return Le(static_cast<uint64_t>(v), 8); }
  Builder& Byte(uint8_t v) { return Le(v, 1); }
  Builder& Str(std::u16string_view s) {
    I32(static_cast<int32_t>(s.size()));
    bytes += test::Utf16Le(s);
    return *this;
  }
  Builder& Header(int32_t version) { return Str(CPlayListFile::kMagic).I32(version); }
  // A list header for versions 1 and above.
  Builder& List(std::u16string_view name, int32_t id) { return Str(name).I32(id).I32(0).Byte(1).Byte(0); }
  Builder& Item(int32_t version, std::u16string_view path, int32_t extra = 0) {
    if (version < 1) return *this;
    Str(u"name").Str(path).I64(10).I64(20).I32(4).I32(1);
    for (int i = 0; i < 5; ++i) I32(extra);
    I64(0);
    for (int i = 0; i < 4; ++i) I16(0);
    I32(0).I16(0);
    if (version >= 3) Str(u"t1").Str(u"t3").Str(u"t2").Str(u"t4");
    return *this;
  }
  std::string bytes;

 private:
  Builder& Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
};

constexpr const char* kFile = "ShellDisk/VideoPlayer/ksiPlayFolder.lst";

TEST(PlayListFileTest, EmptyMyListGoldenBytes) {
  PlayerDevice dev;
  int32_t id = 0;
  dev.Run([&] {
    CUserPlayList list(u"MyList");
    id = list.GetId();
    ASSERT_TRUE(list.SaveToFolder(nullptr));
    EXPECT_EQ(ce::GetFileAttributes(u"\\ShellDisk\\VideoPlayer\\ksiPlayFolder.lst") &
                  (ce::FILE_ATTRIBUTE_HIDDEN | ce::FILE_ATTRIBUTE_SYSTEM),
              ce::FILE_ATTRIBUTE_HIDDEN | ce::FILE_ATTRIBUTE_SYSTEM);
  });
  Builder expected;
  expected.Header(3).Str(u"MyList").I32(id).I32(0).Byte(1).Byte(0).I32(0).I32(0);
  EXPECT_EQ(dev.ReadHost(kFile), expected.bytes);
  EXPECT_EQ(expected.bytes.size(), 4u + 86 + 4 + 4 + 12 + 4 + 4 + 1 + 1 + 4 + 4);
}

TEST(PlayListFileTest, ItemWithEmptyTagsEndsInFourZeroCounts) {
  PlayerDevice dev;
  dev.Run([] {
    CUserPlayList list(u"MyList");
    auto* item = new CMediaItem(&list);
    item->SetPath(u"\\SDMMC\\a.mp4");
    list.InsertItem(item, -1);
    ASSERT_TRUE(list.SaveToFolder(nullptr));
  });
  const std::string bytes = dev.ReadHost(kFile);
  ASSERT_GE(bytes.size(), 20u);
  EXPECT_EQ(bytes.substr(bytes.size() - 20, 16), std::string(16, '\0'));  // then the child count
}

// A tree with nested lists, saved in one device run and read back in the next.
TEST(PlayListFileTest, NestedListsSurviveARestart) {
  auto dir = std::make_shared<ce::test::TempDir>();
  std::vector<std::string> saved;
  auto describe = [](const CMediaList& list, auto& self, std::vector<std::string>& out, int depth) -> void {
    out.push_back(std::string(static_cast<size_t>(depth), ' ') + test::Narrow(list.GetName()) +
                  " id=" + std::to_string(list.GetId()) + " sort=" + std::to_string(list.GetSortMode()) +
                  " grouped=" + std::to_string(list.IsGrouped()));
    for (int32_t i = 0; i < list.GetListItemCount(); ++i) {
      const CMediaItem* it = list.GetListItem(i);
      out.push_back(std::string(static_cast<size_t>(depth), ' ') + "- " + test::Narrow(it->GetPath()) + " " +
                    test::Narrow(it->GetName()) + " " + std::to_string(it->GetFileSize()) + " " +
                    std::to_string(it->GetFormat()) + " " + std::to_string(it->extraReal) + " " +
                    std::to_string(it->extraShort[4]) + " " +
                    test::Narrow(it->GetTagText1() + it->GetTagText2() + it->GetTagText3() + it->GetTagText4()) +
                    " valid=" + std::to_string(it->IsValid()));
    }
    for (int32_t i = 0; i < list.GetChildCount(); ++i) self(*list.GetChild(i), self, out, depth + 1);
  };
  {
    PlayerDevice first(dir);
    first.Write("SDMMC/a.mp4", "aaaa");
    first.Write("SDMMC/b.mp3", "bb");
    first.Run([&] {
      CUserPlayList root(u"MyList");
      root.SetGrouped(true);
      auto* one = new CUserPlayList(u"MyList01", &root);
      auto* two = new CUserPlayList(u"MyList02", one);
      root.InsertChild(one, -1);
      one->InsertChild(two, -1);
      ASSERT_TRUE(root.AddFile(u"\\SDMMC\\a.mp4"));
      ASSERT_TRUE(two->AddFile(u"\\SDMMC\\b.mp3"));
      CMediaItem* tagged = two->GetItem(0);
      tagged->SetTagText1(u"Title");
      tagged->SetTagText2(u"Artist");
      tagged->SetTagText3(u"Album");
      tagged->SetTagText4(u"Genre");
      tagged->extraReal = 2.5;
      tagged->extraShort[4] = -3;
      auto* gone = new CMediaItem(one);
      gone->SetPath(u"\\SDMMC\\gone.mp4");
      one->InsertItem(gone, -1);
      two->Sort(1, false);
      ASSERT_TRUE(root.SaveToFolder(nullptr));
      describe(root, describe, saved, 0);
    });
  }
  PlayerDevice second(dir);
  second.Run([&] {
    CUserPlayList root;
    ASSERT_TRUE(root.LoadFromFolder(nullptr));
    std::vector<std::string> loaded;
    describe(root, describe, loaded, 0);
    // The missing file is kept but hidden.
    std::vector<std::string> expected = saved;
    for (std::string& line : expected) {
      if (line.find("gone.mp4") != std::string::npos) line.replace(line.find("valid=1"), 7, "valid=0");
    }
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(root.GetChild(0)->GetItemCount(), 0);
    ASSERT_TRUE(root.SaveValidToFolder(nullptr));  // drops it from the list and the file
    CUserPlayList again;
    ASSERT_TRUE(again.LoadFromFolder(nullptr));
    EXPECT_EQ(again.GetChild(0)->GetListItemCount(), 0);
    EXPECT_TRUE(again.LoadFromFolder(nullptr));  // a second load appends
    EXPECT_EQ(again.GetChildCount(), 2);
  });
}

TEST(PlayListFileTest, OlderVersionsAndSkippedLists) {
  struct Case {
    const char* label;
    std::string bytes;
    std::u16string rootName;
    int32_t items;
    std::u16string firstPath;
    std::u16string tag1;
    int32_t children;
  };
  Builder v0;
  v0.Header(0).Byte(1).I32(2).I32(1).Byte(0).I32(0).I32(0);
  Builder v1;
  v1.Header(1).List(u"Old", 30).I32(1).Item(1, u"\\SDMMC\\x.mp4").I32(0);
  Builder v2;
  v2.Header(2).List(u"Older", 31).I32(1).Item(2, u"\\SDMMC\\y.mp4").I32(0);
  Builder v3;
  v3.Header(3).List(u"Root", 32).I32(1).Item(3, u"\\SDMMC\\z.mp4").I32(2);
  v3.List(u"Skip", 5).I32(0).I32(1).List(u"Below", 40).I32(0).I32(0);  // id 5 and its subtree
  v3.List(u"Keep", 41).I32(0).I32(0);
  const Case cases[] = {
      {"version 0", v0.bytes, u"", 2, u"", u"", 1},
      {"version 1", v1.bytes, u"Old", 1, u"\\SDMMC\\x.mp4", u"", 0},
      {"version 2", v2.bytes, u"Older", 1, u"\\SDMMC\\y.mp4", u"", 0},
      {"version 3, id 5", v3.bytes, u"Root", 1, u"\\SDMMC\\z.mp4", u"t1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PlayerDevice dev;
    dev.Write(kFile, c.bytes);
    dev.Run([&] {
      CUserPlayList list;
      ASSERT_TRUE(list.LoadFromFolder(nullptr));
      EXPECT_EQ(list.GetName(), c.rootName);
      EXPECT_EQ(list.GetListItemCount(), c.items);
      EXPECT_EQ(list.GetListItem(0)->GetPath(), c.firstPath);
      EXPECT_EQ(list.GetListItem(0)->GetTagText1(), c.tag1);
      ASSERT_EQ(list.GetChildCount(), c.children);
      if (c.children == 1 && c.rootName == u"Root") {
        EXPECT_EQ(list.GetChild(0)->GetName(), u"Keep");
      }
    });
  }
}

// A damaged file is read up to its damage: the list keeps what it held, takes the header, items
// and child lists read before the damage, and the load reports false.
TEST(PlayListFileTest, DamagedFilesKeepWhatIsReadBeforeTheDamage) {
  struct Kept {
    std::u16string name;
    int32_t items;  // the list's own item counts one
    int32_t children;
  };
  std::vector<std::tuple<std::string, std::string, Kept>> bad;
  Builder good;
  good.Header(3).List(u"MyList", 20).I32(1);
  const size_t itemStart = good.bytes.size();
  good.Item(3, u"\\SDMMC\\a.mp4");
  const size_t itemEnd = good.bytes.size();
  good.I32(1);
  good.List(u"Child", 21).I32(0);
  const size_t childCount = good.bytes.size();
  good.I32(0);
  std::string wrongCase = good.bytes;
  wrongCase[4] = 'k';  // first magic character in lower case
  bad.emplace_back("magic case", wrongCase, Kept{u"Kept", 1, 0});
  Builder longer;
  longer.Str(std::u16string(CPlayListFile::kMagic) + u"X").I32(3).List(u"L", 20).I32(0).I32(0);
  bad.emplace_back("magic length", longer.bytes, Kept{u"Kept", 1, 0});
  Builder hugeItems;
  hugeItems.Header(3).List(u"L", 20).I32(0x7FFFFFFF).I32(0);
  bad.emplace_back("huge item count", hugeItems.bytes, Kept{u"L", 1, 0});
  Builder hugeChildren;
  hugeChildren.Header(3).List(u"L", 20).I32(0).I32(100000000);
  bad.emplace_back("huge child count", hugeChildren.bytes, Kept{u"L", 1, 0});
  Builder hugeString;
  hugeString.Header(3).I32(0x40000000);
  bad.emplace_back("huge string", hugeString.bytes, Kept{u"Kept", 1, 0});
  Builder negative;
  negative.Header(3).List(u"L", 20).I32(-1).I32(0);
  bad.emplace_back("negative count", negative.bytes, Kept{u"L", 1, 0});  // the header before it is read
  Builder hugeV0;
  hugeV0.Header(0).Byte(0).I32(0x7FFFFFFF).I32(0);
  bad.emplace_back("version 0 item count", hugeV0.bytes, Kept{u"Kept", 1, 0});
  auto nested = [](int levels) {
    Builder b;
    b.Header(3);
    for (int i = 0; i < levels; ++i) b.List(u"L", 20 + i).I32(0).I32(i + 1 < levels ? 1 : 0);
    return b.bytes;
  };
  bad.emplace_back("33 levels", nested(33), Kept{u"L", 1, 1});
  for (size_t cut = 0; cut < good.bytes.size(); cut += 7) {
    const bool header = cut >= itemStart;
    const Kept kept{header ? u"MyList" : u"Kept", 1 + (cut >= itemEnd ? 1 : 0), cut >= childCount ? 1 : 0};
    bad.emplace_back("truncated at " + std::to_string(cut), good.bytes.substr(0, cut), kept);
  }
  PlayerDevice dev;
  for (const auto& [label, bytes, kept] : bad) {
    SCOPED_TRACE(label);
    dev.Write(kFile, bytes);
    dev.Run([&] {
      CUserPlayList list(u"Kept");
      auto* item = new CMediaItem(&list);
      item->SetPath(u"\\SDMMC\\kept.mp4");
      list.InsertItem(item, -1);
      EXPECT_FALSE(list.LoadFromFolder(nullptr));
      EXPECT_EQ(list.GetName(), kept.name);
      ASSERT_EQ(list.GetListItemCount(), kept.items);
      EXPECT_EQ(list.GetListItem(0)->GetPath(), u"\\SDMMC\\kept.mp4");
      if (kept.items == 2) {
        EXPECT_EQ(list.GetListItem(1)->GetPath(), u"\\SDMMC\\a.mp4");
      }
      ASSERT_EQ(list.GetChildCount(), kept.children);
      if (kept.children == 1 && kept.name == u"MyList") {
        EXPECT_EQ(list.GetChild(0)->GetName(), u"Child");
      }
    });
  }
  dev.Write(kFile, nested(32));
  dev.Run([] {
    CUserPlayList list;
    EXPECT_TRUE(list.LoadFromFolder(nullptr));
  });
}

// A file that could not be read whole is not written over by the closing save of the unchanged
// lists; the first save after a change replaces it and keeps it beside as the backup.
TEST(PlayListFileTest, ADamagedFileStaysUntilTheListsChange) {
  Builder good;
  good.Header(3).List(u"MyList", 20).I32(0).I32(2);
  good.List(u"MyList01", 21).I32(1).Item(3, u"\\SDMMC\\a.mp4").I32(0);
  good.List(u"MyList02", 22).I32(1).Item(3, u"\\SDMMC\\b.mp4").I32(0);
  std::string wrongMagic = good.bytes;
  wrongMagic[4] = 'k';
  const std::string kBackup = "ShellDisk/VideoPlayer/ksiPlayFolder.bak";
  for (const std::string& damaged : {good.bytes.substr(0, good.bytes.size() - 2), wrongMagic}) {
    PlayerDevice dev;
    dev.Write(kFile, damaged);
    dev.Run([] {
      CUserPlayList list(u"MyList");
      EXPECT_FALSE(list.LoadFromFolder(nullptr));
      EXPECT_TRUE(list.SaveToFolder(nullptr));
    });
    EXPECT_EQ(dev.ReadHost(kFile), damaged);
    EXPECT_EQ(dev.ReadHost(kBackup), "");
    dev.Run([] {
      CUserPlayList list(u"MyList");
      list.LoadFromFolder(nullptr);
      list.InsertChild(new CUserPlayList(u"MyList03", &list), -1);
      EXPECT_TRUE(list.SaveToFolder(nullptr));
    });
    EXPECT_EQ(dev.ReadHost(kBackup), damaged);
    dev.Run([&] {
      CUserPlayList list(u"MyList");
      EXPECT_TRUE(list.LoadFromFolder(nullptr));
      const int32_t read = damaged == wrongMagic ? 0 : 2;  // the lists read before the damage stay
      ASSERT_EQ(list.GetChildCount(), read + 1);
      if (read == 2) {
        EXPECT_EQ(list.GetChild(1)->GetListItem(0)->GetPath(), u"\\SDMMC\\b.mp4");
      }
      EXPECT_EQ(list.GetChild(read)->GetName(), u"MyList03");
    });
  }
}

// The lists a file holds, by name, with their items' paths in order (the root included).
std::map<std::u16string, std::vector<std::u16string>> ListsOf(const CMediaList& list) {
  std::map<std::u16string, std::vector<std::u16string>> lists;
  std::vector<std::u16string> paths;
  for (int32_t i = 0; i < list.GetListItemCount(); ++i) paths.push_back(list.GetListItem(i)->GetPath());
  lists[list.GetName()] = paths;
  for (int32_t i = 0; i < list.GetChildCount(); ++i) lists.merge(ListsOf(*list.GetChild(i)));
  return lists;
}

// The two-list file of a person's MyList, and where each list record lies in it.
struct TwoLists {
  std::string bytes;
  size_t treeStart = 0;  // after the magic and the version
  struct Record {
    std::u16string name;
    size_t begin, headerEnd, end;
    std::vector<std::pair<std::u16string, size_t>> items;  // path and where its record ends
  };
  std::vector<Record> records;  // MyList01, MyList02
};

TwoLists MakeTwoLists() {
  TwoLists f;
  Builder b;
  b.Header(3);
  f.treeStart = b.bytes.size();
  b.List(u"MyList", 20).I32(0).I32(2);
  for (const auto& [name, id, first, second] :
       {std::tuple{u"MyList01", 21, u"\\SDMMC\\Video\\a.mp4", u"\\SDMMC\\Video\\b.mp4"},
        std::tuple{u"MyList02", 22, u"\\SDMMC\\Video\\c.mp4", u"\\SDMMC\\Video\\d.mp4"}}) {
    TwoLists::Record r{name, b.bytes.size(), 0, 0, {}};
    b.List(name, id).I32(2);
    r.headerEnd = b.bytes.size();
    for (const char16_t* path : {first, second}) {
      b.Item(3, path);
      r.items.emplace_back(path, b.bytes.size());
    }
    b.I32(0);
    r.end = b.bytes.size();
    f.records.push_back(r);
  }
  f.bytes = b.bytes;
  return f;
}

// Every way the two-list file can be damaged: cut at every length, a bit flipped at every byte.
// Each damaged file is read, a list is made and the lists are written and read again. A list
// whose record the damage did not touch is there with all its clips; of a cut list, the clips
// before the cut; the lists shown after the first read are all still there.
TEST(PlayListFileTest, EveryListTheDamageLeftIsKeptThroughTheNextSave) {
  const TwoLists file = MakeTwoLists();
  struct Row {
    std::string label;
    std::string bytes;
    std::map<std::u16string, std::vector<std::u16string>> expected;
  };
  std::vector<Row> rows;
  for (size_t length = file.treeStart; length < file.bytes.size(); ++length) {
    std::map<std::u16string, std::vector<std::u16string>> expected;
    for (const auto& r : file.records) {
      if (r.headerEnd > length) continue;
      auto& paths = expected[r.name];
      for (const auto& [path, end] : r.items)
        if (end <= length) paths.push_back(path);
    }
    rows.push_back({"cut to " + std::to_string(length), file.bytes.substr(0, length), expected});
  }
  for (size_t at = file.treeStart; at < file.bytes.size(); ++at) {
    std::map<std::u16string, std::vector<std::u16string>> expected;
    for (const auto& r : file.records) {
      if (at >= r.begin && at < r.end) continue;
      for (const auto& item : r.items) expected[r.name].push_back(item.first);
    }
    for (const uint8_t mask : {0x01, 0x80}) {
      std::string flipped = file.bytes;
      flipped[at] = static_cast<char>(flipped[at] ^ mask);
      rows.push_back({"bit " + std::to_string(mask) + " of byte " + std::to_string(at), flipped, expected});
    }
  }
  // The hand case: the first list says 5 clips and holds 2.
  {
    std::string five = file.bytes;
    five[file.records[0].headerEnd - 4] = 5;
    rows.push_back({"first list's count past its clips",
                    five,
                    {{u"MyList01", {u"\\SDMMC\\Video\\a.mp4", u"\\SDMMC\\Video\\b.mp4"}},
                     {u"MyList02", {u"\\SDMMC\\Video\\c.mp4", u"\\SDMMC\\Video\\d.mp4"}}}});
  }

  size_t damaged = 0, listsKept = 0, lost = 0;
  PlayerDevice dev;
  dev.Run([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.label);
      CUserPlayList list(u"MyList");
      CPlayListFile in;
      ASSERT_TRUE(in.OpenBytes(row.bytes));
      list.Load(&in, false);
      if (!in.IsWhole()) ++damaged;
      const auto shown = ListsOf(list);
      list.InsertChild(new CUserPlayList(u"Made", &list), -1);
      CPlayListFile out;
      out.OpenMemory();
      ASSERT_TRUE(list.Save(&out, false));
      const std::vector<uint8_t> written = out.TakeWritten();
      CUserPlayList again(u"MyList");
      CPlayListFile reread;
      ASSERT_TRUE(reread.OpenBytes(std::string(written.begin(), written.end())));
      EXPECT_TRUE(again.Load(&reread, false) && reread.IsWhole());
      const auto saved = ListsOf(again);
      EXPECT_EQ(saved.count(u"Made"), 1u) << "the change is saved";
      for (const auto& [name, paths] : row.expected) {
        const auto it = saved.find(name);
        EXPECT_TRUE(it != saved.end() && it->second == paths) << test::Narrow(name);
        if (it == saved.end() || it->second != paths) ++lost;
      }
      for (const auto& [name, paths] : shown) {
        const auto it = saved.find(name);
        EXPECT_TRUE(it != saved.end() && it->second == paths) << "shown, then dropped: " << test::Narrow(name);
      }
      listsKept += row.expected.size();
    }
  });
  std::cout << "damaged play-list files: " << rows.size() << " tried, " << damaged << " read as damaged, " << listsKept
            << " intact lists, " << lost << " of them lost\n";
  EXPECT_EQ(lost, 0u);
}

// The files a first save stopped part way leaves (only the temporary file: the two-list file cut
// by 2 bytes, or empty; neither is read: no list was stored yet) and a count past the clips
// (every list read): the next save after a change is stored, and the damaged file stays beside
// as the backup.
TEST(PlayListFileTest, TheSaveAfterADamagedFileStoresTheChangeAndKeepsTheFileBeside) {
  const TwoLists file = MakeTwoLists();
  std::string five = file.bytes;
  five[file.records[0].headerEnd - 4] = 5;
  const std::string kBackup = "ShellDisk/VideoPlayer/ksiPlayFolder.bak";
  const std::string kTemporary = "ShellDisk/VideoPlayer/ksiPlayFolder.lst.new";
  struct Case {
    const char* label;
    std::string name, bytes;
    std::vector<std::u16string> lists;  // after the save, besides the one made
  } const cases[] = {
      {"temporary file cut by 2", kTemporary, file.bytes.substr(0, file.bytes.size() - 2), {}},
      {"empty temporary file", kTemporary, "", {}},
      {"count past the clips", kFile, five, {u"MyList01", u"MyList02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PlayerDevice dev;
    dev.Write(c.name, c.bytes);
    dev.Run([] {
      CUserPlayList list(u"MyList");
      EXPECT_FALSE(list.LoadFromFolder(nullptr));
      list.InsertChild(new CUserPlayList(u"Made", &list), -1);
      EXPECT_TRUE(list.SaveToFolder(nullptr));
    });
    EXPECT_EQ(dev.ReadHost(kBackup), c.bytes);
    dev.Run([&] {
      CUserPlayList list(u"MyList");
      EXPECT_TRUE(list.LoadFromFolder(nullptr));
      std::vector<std::u16string> names;
      for (int32_t i = 0; i < list.GetChildCount(); ++i) names.push_back(list.GetChild(i)->GetName());
      std::vector<std::u16string> want = c.lists;
      want.push_back(u"Made");
      EXPECT_EQ(names, want);
      for (int32_t i = 0; i + 1 < list.GetChildCount(); ++i) EXPECT_EQ(list.GetChild(i)->GetListItemCount(), 2);
    });
    // The next change is stored too.
    dev.Run([] {
      CUserPlayList list(u"MyList");
      list.LoadFromFolder(nullptr);
      list.InsertChild(new CUserPlayList(u"Later", &list), -1);
      EXPECT_TRUE(list.SaveToFolder(nullptr));
    });
    dev.Run([] {
      CUserPlayList list(u"MyList");
      EXPECT_TRUE(list.LoadFromFolder(nullptr));
      EXPECT_EQ(ListsOf(list).count(u"Later"), 1u);
    });
  }
}

// A damaged file under Save: the clips whose file is missing are dropped, as from a whole file.
TEST(PlayListFileTest, SaveDropsMissingClipsFromADamagedFile) {
  const TwoLists file = MakeTwoLists();
  PlayerDevice dev;
  dev.Write("SDMMC/Video/a.mp4", "x");
  dev.Write(kFile, file.bytes.substr(0, file.bytes.size() - 2));
  dev.Run([] {
    CUserPlayList list(u"MyList");
    EXPECT_FALSE(list.LoadFromFolder(nullptr));
    EXPECT_TRUE(list.SaveValidToFolder(nullptr));
  });
  dev.Run([] {
    CUserPlayList list(u"MyList");
    EXPECT_TRUE(list.LoadFromFolder(nullptr));
    const auto lists = ListsOf(list);
    EXPECT_EQ(lists.at(u"MyList01"), std::vector<std::u16string>{u"\\SDMMC\\Video\\a.mp4"});
    EXPECT_TRUE(lists.at(u"MyList02").empty());
  });
}

TEST(PlayListFileTest, ASaveCutShortNeverLosesTheLists) {
  Builder complete;
  complete.Header(3).List(u"MyList", 20).I32(0).I32(0);
  PlayerDevice dev;
  // Killed after the old file went and before the new one was renamed: the new one is read.
  dev.Write("ShellDisk/VideoPlayer/ksiPlayFolder.lst.new", complete.bytes);
  dev.Run([] {
    CUserPlayList list;
    EXPECT_TRUE(list.LoadFromFolder(nullptr));
    EXPECT_EQ(list.GetName(), u"MyList");
  });
  // Killed while writing: the old file is still there and wins over the partial new one.
  dev.Write(kFile, complete.bytes);
  dev.Write("ShellDisk/VideoPlayer/ksiPlayFolder.lst.new", complete.bytes.substr(0, 20));
  dev.Run([] {
    CUserPlayList list;
    EXPECT_TRUE(list.LoadFromFolder(nullptr));
    EXPECT_EQ(list.GetName(), u"MyList");
  });
  dev.Run([] {
    CUserPlayList list;
    EXPECT_FALSE(list.LoadFromFolder(u"\\NoSuchFolder"));
  });
}

}  // namespace
}  // namespace kinolet
