// Tests of IniFile: the parse of headers, keys, comments and blank lines from files and
// memory-file names, lookups, puts and removals, the exact bytes of a write-back, its
// failures, long lines and damaged or very large input.
#include "storage/ini_document.h"

#include "testing/file_contents.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tdl {
namespace {

using testing::MemoryFile;
using testing::ScratchFolder;

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Sections = std::vector<std::pair<std::string, Pairs>>;

Sections contentOf(const IniFile& document) {
    Sections all;
    for (uint32_t s = 0; s < document.sections.count; ++s) {
        const IniSection& section = document.sections[s];
        Pairs pairs;
        for (uint32_t i = 0; i < section.pairs.count; ++i)
            pairs.emplace_back(section.pairs[i].key.buf, section.pairs[i].value.buf);
        all.emplace_back(section.name.buf, pairs);
    }
    return all;
}

std::string get(const IniFile& document, const char* section, const char* key) {
    return iniGetValue(document, section, key, StringValue("<default>")).buf;
}

void put(IniFile& document, const char* section, const char* key, const char* value) {
    ASSERT_TRUE(iniPutValue(document, section, StringValue(key), StringValue(value)));
}

class IniDocumentTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(scratch.root.empty()); }
    // Loads text from a file in the scratch folder.
    void loadText(IniFile& document, const std::string& text) {
        iniLoad(document, StringValue(scratch.write("in.ini", text).c_str()));
    }
    ScratchFolder scratch;
};

TEST_F(IniDocumentTest, ParsesFilesAndMemoryFilesAlike) {
    struct Case {
        const char* what;
        std::string text;
        Sections sections;
    } cases[] = {
        {"repeated header, text after the value",
         "a=1\n[s]\nk = v ; x\n[s]\nk=2\n",
         {{"", {{"a", "1"}}}, {"s", {{"k", "v ; x"}}}, {"s", {{"k", "2"}}}}},
        {"lines without a pair", "[s]\nkey value\nkey=\nkey\nkey =   \n=\n", {}},
        {"blanks around key and value", "  key  =  value  \n", {{"", {{"key", "value  "}}}}},
        {"CR LF, TABs, trailing controls",
         "[Main]\r\n\tx\t=\t1\r\ny=2\t\r\n\r\nz=\x01\r\n",
         {{"Main", {{"x", "1"}, {"y", "2"}, {"z", ""}}}}},
        {"comments and blank lines",
         ";a=1\n   ; b=2\n\n   \n[c] ;x\nk=v;not a comment\n",
         {{"c", {{"k", "v;not a comment"}}}}},
        {"header forms",
         "[ spaced ]\na=1\n[two words]\nb=2\n[]\nc=3\n[x]]\nd=4\n[y]tail\ne=5\n[z=q]\nf=6\n",
         {{"spaced", {{"a", "1"}}},
          {"two", {{"b", "2"}}},
          {"two", {{"c", "3"}}},
          {"x]", {{"d", "4"}}},
          {"y]tail", {{"e", "5"}}},
          {"z", {{"f", "6"}}}}},
        {"header without pairs creates nothing",
         "[empty]\n[full]\nk=v\n[end]\n",
         {{"full", {{"k", "v"}}}}},
        {"empty key, '=' inside the value, duplicate keys",
         "=v\na==b\na=c\n",
         {{"", {{"", "v"}, {"a", "=b"}, {"a", "c"}}}}},
        {"no line end at the end", "[s]\nk=v", {{"s", {{"k", "v"}}}}},
        {"zero byte ends the line",
         std::string("k=ab\0cd\nm=n\n", 12),
         {{"", {{"k", "ab"}, {"m", "n"}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IniFile fromFile;
        loadText(fromFile, c.text);
        EXPECT_EQ(contentOf(fromFile), c.sections);
        EXPECT_EQ(fromFile.dirty, 0);
        MemoryFile block(c.text);
        IniFile fromBlock;
        iniLoad(fromBlock, StringValue(block.name.c_str()));
        EXPECT_EQ(contentOf(fromBlock), c.sections);
        EXPECT_STREQ(fromBlock.fileName.buf, block.name.c_str());
    }
}

TEST_F(IniDocumentTest, KeyLinesWithControlBytes) {
    // What is left after the '=' and the blanks, TABs, CRs and LFs after it is the value,
    // trailing bytes 0 to 31 removed: control bytes alone give an empty value, not no pair.
    struct Case {
        std::string line;
        bool pair;
        std::string key, value;
    } cases[] = {
        {"k=\x01", true, "k", ""},
        {"k=\x1f\x02", true, "k", ""},
        {"k= \t\x01", true, "k", ""},
        {"k=\r\x01\t", true, "k", ""},
        {"k =\x0b", true, "k", ""}, // vertical tab is no blank
        {"=\x01", true, "", ""},
        {"k=\x01v", true, "k", "\x01v"},
        {"k=v\x01 ", true, "k", "v\x01 "}, // a trailing blank stays, so the byte before it
        {"k=v \x01\x1f", true, "k", "v "},
        {"k=\x7f", true, "k", "\x7f"}, // 127 is no control byte here
        {"k\x01=v", true, "k\x01", "v"},
        {"k\r=v", true, "k", "v"},
        {"\x01", false, "", ""},
        {"k=", false, "", ""},
        {"k= \t\r", false, "", ""},
        {"k\x01", false, "", ""},
        {"k \x01=v", false, "", ""},
        {std::string("k=\0v", 4), false, "", ""}, // the line ends at a zero byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        const Sections expected = c.pair ? Sections{{"s", {{c.key, c.value}}}} : Sections{};
        IniFile fromFile;
        loadText(fromFile, "[s]\n" + c.line + "\n");
        EXPECT_EQ(contentOf(fromFile), expected);
        MemoryFile block("[s]\r\n" + c.line);
        IniFile fromBlock;
        iniLoad(fromBlock, StringValue(block.name.c_str()));
        EXPECT_EQ(contentOf(fromBlock), expected);
    }
}

TEST_F(IniDocumentTest, LookupsIgnoreCaseAndTakeTheFirstMatch) {
    IniFile document;
    loadText(document, "[Audio]\nVolume=5\nvolume=6\n[audio]\nRate=44100\n");
    EXPECT_EQ(get(document, "AUDIO", "volume"), "5");
    EXPECT_EQ(get(document, "audio", "Missing"), "<default>");
    EXPECT_EQ(get(document, "Video", "Volume"), "<default>");
    EXPECT_EQ(get(document, "Audio", "Rate"), "<default>"); // only in the later section
    // The result is a copy: changing it leaves the document alone.
    StringValue value =
        iniGetValue(document, StringValue("audio"), StringValue("VOLUME"), StringValue());
    value.buf[0] = '9';
    EXPECT_EQ(get(document, "Audio", "Volume"), "5");
}

TEST_F(IniDocumentTest, PutsSetAddAndRemove) {
    IniFile document;
    loadText(document, "[s]\nA=1\nb=2\nc=3\n[t]\nx=1\n[u]\ny=2\n");

    put(document, "S", "a", "10"); // replaced, stored key keeps its case
    EXPECT_EQ(contentOf(document)[0].second, (Pairs{{"A", "10"}, {"b", "2"}, {"c", "3"}}));
    EXPECT_EQ(document.dirty, 1);

    put(document, "s", "A", ""); // the last pair moves into the removed one's place
    EXPECT_EQ(contentOf(document)[0].second, (Pairs{{"c", "3"}, {"b", "2"}}));

    put(document, "s", "new", "v");
    EXPECT_EQ(contentOf(document)[0].second, (Pairs{{"c", "3"}, {"b", "2"}, {"new", "v"}}));

    put(document, "T", "", "anything"); // empty key: the last section takes t's place
    EXPECT_EQ(contentOf(document),
              (Sections{{"s", {{"c", "3"}, {"b", "2"}, {"new", "v"}}}, {"u", {{"y", "2"}}}}));
    put(document, "u", "", ""); // removing the last section itself
    put(document, "missing", "", "");
    EXPECT_EQ(contentOf(document).size(), 1u);

    // A new section is made for a key, even when the value is empty.
    IniFile clean;
    put(clean, "Fresh", "k", "");
    EXPECT_EQ(contentOf(clean), (Sections{{"Fresh", {}}}));
    EXPECT_EQ(clean.dirty, 0);
    put(clean, "fresh", "k", "");
    EXPECT_EQ(contentOf(clean).size(), 1u);
    EXPECT_EQ(clean.dirty, 0);
    EXPECT_EQ(clean.sections[0].pairs.growthStep, INI_PUT_PAIRS_STEP);
    EXPECT_EQ(clean.sections[0].pairs.minimumCapacity, INI_PUT_PAIRS_MINIMUM);
}

// The document as the rules state it, searched in order: the reference for long sections
// and many sections, where lookups and puts go through an index.
struct ReferenceDocument {
    Sections sections;

    static bool same(const std::string& a, const std::string& b) {
        return iniNamesEqual(a.c_str(), b.c_str());
    }
    Sections::iterator section(const std::string& name) {
        return std::find_if(sections.begin(), sections.end(),
                            [&](const auto& s) { return same(s.first, name); });
    }
    static Pairs::iterator pair(Pairs& pairs, const std::string& key) {
        return std::find_if(pairs.begin(), pairs.end(),
                            [&](const auto& p) { return same(p.first, key); });
    }
    std::string get(const std::string& name, const std::string& key) {
        const auto s = section(name);
        if (s == sections.end()) return "<default>";
        const auto p = pair(s->second, key);
        return p == s->second.end() ? "<default>" : p->second;
    }
    void put(const std::string& name, const std::string& key, const std::string& value) {
        auto s = section(name);
        if (key.empty()) {
            if (s == sections.end()) return;
            if (s != sections.end() - 1) *s = std::move(sections.back());
            sections.pop_back();
            return;
        }
        if (s == sections.end()) s = sections.insert(sections.end(), {name, {}});
        Pairs& pairs = s->second;
        const auto p = pair(pairs, key);
        if (p == pairs.end()) {
            if (!value.empty()) pairs.emplace_back(key, value);
        } else if (!value.empty()) {
            p->second = value;
        } else {
            if (p != pairs.end() - 1) *p = std::move(pairs.back());
            pairs.pop_back();
        }
    }
    std::string saved() const {
        std::string out;
        for (const auto& [name, pairs] : sections) {
            out += "[" + name + "]\r\n";
            for (const auto& [key, value] : pairs)
                out += key + "=" + value + "\r\n";
        }
        return out;
    }
};

TEST_F(IniDocumentTest, LongSectionsKeepTheFirstMatchRuleThroughEveryChange) {
    // A file of repeated sections and keys in other letter cases: 40 sections named from a
    // pool of 25, each of 20 to 80 pairs keyed from a pool of 60.
    std::mt19937 random(11);
    const auto sectionName = [&] {
        std::string name = "Sec" + std::to_string(random() % 25);
        if (random() % 3 == 0) name[0] = 's';
        if (random() % 3 == 0) name[1] = 'E';
        return name;
    };
    const auto keyName = [&] {
        std::string key = "key" + std::to_string(random() % 60);
        if (random() % 3 == 0) key[0] = 'K';
        if (random() % 4 == 0) key[2] = 'Y';
        return key;
    };
    std::string text;
    for (int s = 0; s < 40; ++s) {
        text += "[" + sectionName() + "]\n";
        const int pairs = 20 + static_cast<int>(random() % 61);
        for (int i = 0; i < pairs; ++i)
            text += keyName() + "=v" + std::to_string(s) + "." + std::to_string(i) + "\n";
    }
    IniFile document;
    loadText(document, text);
    ReferenceDocument reference{contentOf(document)};
    ASSERT_EQ(reference.sections.size(), 40u);

    // Gets of every name in the pools, in every case, then random puts: new keys, new
    // values, removals (the last pair moving into the gap), put-backs of removed keys, and
    // removals of whole sections; the document is compared with the reference after each.
    const auto allGetsAgree = [&] {
        for (int s = 0; s < 26; ++s) {
            for (int k = 0; k < 62; ++k) {
                const std::string name = (s % 2 ? "SEC" : "sec") + std::to_string(s);
                const std::string key = (k % 2 ? "KEY" : "Key") + std::to_string(k);
                if (get(document, name.c_str(), key.c_str()) != reference.get(name, key))
                    return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(allGetsAgree());
    for (int step = 0; step < 6000; ++step) {
        const std::string name = random() % 50 == 0 ? "New" + std::to_string(step) : sectionName();
        const unsigned what = random() % 10;
        const std::string key = what == 0 ? "" : keyName();
        const std::string value = what < 5 ? "" : "p" + std::to_string(step);
        reference.put(name, key, value);
        put(document, name.c_str(), key.c_str(), value.c_str());
        ASSERT_EQ(contentOf(document), reference.sections) << "step " << step;
        if (step % 500 == 0) {
            ASSERT_TRUE(allGetsAgree()) << "step " << step;
        }
    }
    ASSERT_TRUE(allGetsAgree());
    document.dirty = 1;
    ASSERT_TRUE(iniSave(document));
    EXPECT_EQ(scratch.read("in.ini"), reference.saved());
}

TEST_F(IniDocumentTest, LongSectionsCopiedOrFilledDirectlyAreSearchedWhole) {
    IniSection source;
    source.name = "s";
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(reserveStringPairArray(source.pairs, source.pairs.count + 1), 1);
        source.pairs[source.pairs.count].key = ("k" + std::to_string(i % 70)).c_str();
        source.pairs[source.pairs.count++].value = std::to_string(i).c_str();
    }
    IniFile document;
    ASSERT_TRUE(document.sections.reserve(1));
    ASSERT_TRUE(iniSectionAssign(document.sections[document.sections.count++], source));
    EXPECT_EQ(get(document, "S", "K69"), "69");
    EXPECT_EQ(get(document, "s", "k5"), "5"); // the first of k5, not the one at 75

    // Pairs appended after a lookup are found by the next one.
    GrowArray<IniPair>& pairs = document.sections[0].pairs;
    ASSERT_EQ(reserveStringPairArray(pairs, pairs.count + 1), 1);
    pairs[pairs.count].key = "late";
    pairs[pairs.count++].value = "1";
    EXPECT_EQ(get(document, "s", "LATE"), "1");
    put(document, "s", "k5", "");
    EXPECT_EQ(get(document, "s", "k5"), "75");

    // Assigning over a section that was searched gives the new pairs alone, also when there
    // are more of them than before.
    IniSection other;
    other.name = "s";
    for (int i = 0; i < 150; ++i) {
        ASSERT_EQ(reserveStringPairArray(other.pairs, other.pairs.count + 1), 1);
        other.pairs[other.pairs.count].key = ("o" + std::to_string(i)).c_str();
        other.pairs[other.pairs.count++].value = std::to_string(i).c_str();
    }
    ASSERT_TRUE(iniSectionAssign(document.sections[0], other));
    EXPECT_EQ(get(document, "s", "k69"), "<default>");
    EXPECT_EQ(get(document, "s", "o0"), "0");
    EXPECT_EQ(get(document, "s", "o149"), "149");

    // Emptied and filled again with fewer pairs: those alone are found.
    clearStringPairArray(pairs, false);
    for (int i = 0; i < 40; ++i) {
        pairs[pairs.count].key = ("n" + std::to_string(i)).c_str();
        pairs[pairs.count++].value = "y";
    }
    EXPECT_EQ(get(document, "s", "o0"), "<default>");
    EXPECT_EQ(get(document, "s", "N39"), "y");
}

TEST_F(IniDocumentTest, SaveWritesExactlyTheDocument) {
    IniFile document;
    loadText(document, "; settings\r\n\r\nearly = first\r\n\r\n[Video]\r\n  width = 640\r\n"
                       "height=480 \r\n[Empty]\r\n");
    put(document, "Sound", "", ""); // nothing to remove
    put(document, "Keys", "k", ""); // new empty section, written as its header alone
    put(document, "Video", "depth", "32");
    ASSERT_TRUE(iniSave(document));
    EXPECT_EQ(scratch.read("in.ini"), "[]\r\nearly=first\r\n[Video]\r\nwidth=640\r\n"
                                      "height=480 \r\ndepth=32\r\n[Keys]\r\n");
    EXPECT_EQ(document.dirty, 1); // saving does not clear it

    // Pairs under "[]" come back in a section named empty when they come first.
    IniFile again;
    iniLoad(again, StringValue(scratch.at("in.ini").c_str()));
    EXPECT_EQ(contentOf(again),
              (Sections{{"", {{"early", "first"}}},
                        {"Video", {{"width", "640"}, {"height", "480 "}, {"depth", "32"}}}}));
}

TEST_F(IniDocumentTest, SaveWritesOnlyWhatIsDueAndReportsFailures) {
    const std::string path = scratch.at("new.ini");
    IniFile document;
    iniLoad(document, StringValue(path.c_str())); // missing: empty, name kept
    EXPECT_EQ(contentOf(document).size(), 0u);
    EXPECT_STREQ(document.fileName.buf, path.c_str());
    ASSERT_TRUE(iniSave(document)); // not dirty: nothing written
    EXPECT_FALSE(std::filesystem::exists(path));
    put(document, "a", "b", "c");
    ASSERT_TRUE(iniSave(document));
    EXPECT_EQ(scratch.read("new.ini"), "[a]\r\nb=c\r\n");

    IniFile unnamed; // dirty but never loaded: no name to write to
    put(unnamed, "a", "b", "c");
    EXPECT_TRUE(iniSave(unnamed));

    IniFile unwritable;
    iniLoad(unwritable, StringValue(scratch.at("no/such/folder/x.ini").c_str()));
    put(unwritable, "a", "b", "c");
    EXPECT_FALSE(iniSave(unwritable));

    // A document read from a memory-file name can change but is never written.
    MemoryFile block("[a]\nb=c\n");
    IniFile fromBlock;
    iniLoad(fromBlock, StringValue(block.name.c_str()));
    put(fromBlock, "a", "b", "changed");
    EXPECT_TRUE(iniSave(fromBlock));
    EXPECT_EQ(std::string(block.bytes.begin(), block.bytes.end()), "[a]\nb=c\n");
}

// A save in place of a file keeps that file's mode; a new file is private in the temporary
// folder, whether its name is spelled from the root or from the current folder.
TEST_F(IniDocumentTest, SavesKeepTheFilesModeOrTakeTheModeOfWhereTheyAre) {
    std::filesystem::create_directory(scratch.at("temp"));
    scratch.setTemporaryFolder(scratch.at("temp").c_str());
    testing::ScopedCurrentFolder inRoot(scratch.root);
    umask(022);
    scratch.write("private.ini", "[login]\npassword=secret\n");
    ASSERT_EQ(chmod(scratch.at("private.ini").c_str(), 0600), 0);
    const struct {
        std::string name;
        int mode;
    } cases[] = {
        {"private.ini", 0600},       {scratch.at("private.ini"), 0600},
        {"temp/relative.ini", 0600}, {scratch.at("temp/absolute.ini"), 0600},
        {"shared.ini", 0644},
    };
    for (const auto& c : cases) {
        IniFile document;
        iniLoad(document, StringValue(c.name.c_str()));
        put(document, "login", "user", "ada");
        ASSERT_TRUE(iniSave(document)) << c.name;
        EXPECT_EQ(testing::permissionBitsOf(c.name), c.mode) << c.name;
    }
    EXPECT_EQ(scratch.read("private.ini"), "[login]\r\npassword=secret\r\nuser=ada\r\n");
}

TEST_F(IniDocumentTest, LinesOfAnyLengthRoundTrip) {
    // Values around the reader's 1023-byte piece, with both line ends, and a long one.
    std::vector<size_t> lengths = {1018, 1019, 1020, 1021, 1022, 1023, 1024, 2045, 2046, 5000};
    for (const char* end : {"\n", "\r\n"}) {
        std::string text = "[long]" + std::string(end);
        for (size_t n : lengths)
            text += "k" + std::to_string(n) + "=" + std::string(n - 6, 'v') + end;
        text += "after=1";
        text += end;
        IniFile document;
        loadText(document, text);
        for (size_t n : lengths)
            EXPECT_EQ(get(document, "long", ("k" + std::to_string(n)).c_str()).size(), n - 6) << n;
        EXPECT_EQ(contentOf(document)[0].second.size(), lengths.size() + 1) << "no stray pairs";
        EXPECT_EQ(get(document, "long", "after"), "1");
    }
}

TEST_F(IniDocumentTest, CopiesAndPairArrays) {
    IniSection source;
    source.name = "src";
    source.pairs.growthStep = 32;
    source.pairs.minimumCapacity = 32;
    ASSERT_EQ(reserveStringPairArray(source.pairs, 40), 1);
    EXPECT_EQ(source.pairs.capacity, 64u);
    for (int i = 0; i < 40; ++i) {
        source.pairs[source.pairs.count].key = std::to_string(i).c_str();
        source.pairs[source.pairs.count++].value = "v";
    }
    IniSection copy;
    ASSERT_TRUE(iniSectionAssign(copy, source));
    EXPECT_STREQ(copy.name.buf, "src");
    EXPECT_EQ(copy.pairs.count, 40u);
    EXPECT_GE(copy.pairs.capacity, source.pairs.capacity);
    EXPECT_EQ(copy.pairs.growthStep, 32u);
    EXPECT_STREQ(copy.pairs[39].key.buf, "39");
    source.pairs[39].key = "changed";
    EXPECT_STREQ(copy.pairs[39].key.buf, "39");

    clearStringPairArray(copy.pairs, false);
    EXPECT_EQ(copy.pairs.count, 0u);
    EXPECT_NE(copy.pairs.data, nullptr);
    EXPECT_EQ(copy.pairs[0].key.length, 0); // destroyed, storage kept
    clearStringPairArray(copy.pairs, true);
    EXPECT_EQ(copy.pairs.data, nullptr);
    EXPECT_EQ(copy.pairs.capacity, 0u);
}

TEST_F(IniDocumentTest, LargeAndDamagedInputLoads) {
    // One long section, then many short ones: every section reserves exactly its own pairs
    // (not the parser's room) and keeps the parser's growth parameters for later puts.
    std::string text = "[big]\n";
    for (int i = 0; i < 3000; ++i)
        text += "k" + std::to_string(i) + "=v\n";
    for (int i = 0; i < 3000; ++i)
        text += "[s" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n" +
                (i % 3 == 0 ? "x=1\ny=2\n" : "");
    IniFile document;
    loadText(document, text);
    ASSERT_EQ(document.sections.count, 3001u);
    for (uint32_t s = 0; s < document.sections.count; ++s) {
        const GrowArray<IniPair>& pairs = document.sections[s].pairs;
        ASSERT_EQ(pairs.count, s == 0 ? 3000u : (s - 1) % 3 == 0 ? 3u : 1u) << s;
        ASSERT_EQ(pairs.capacity, pairs.count) << s;
        ASSERT_EQ(pairs.growthStep, INI_PENDING_PAIRS_STEP);
        ASSERT_EQ(pairs.minimumCapacity, INI_PENDING_PAIRS_MINIMUM);
    }
    put(document, "s1", "more", "1"); // a put still grows the section by its rule
    EXPECT_EQ(document.sections[2].pairs.capacity, INI_PENDING_PAIRS_MINIMUM);
    EXPECT_EQ(get(document, "S2999", "K"), "2999");
    EXPECT_EQ(document.sections.growthStep, INI_LOADED_SECTIONS_STEP);

    // Random bytes, with many line ends, brackets and '=' among them.
    std::mt19937 random(7);
    std::string noise(1 << 20, '\0');
    const char common[] = "\n\r=[]; \t";
    for (char& c : noise)
        c = (random() % 4 == 0) ? common[random() % 8] : static_cast<char>(random());
    IniFile damaged;
    loadText(damaged, noise);
    put(damaged, "x", "y", "z");
    EXPECT_EQ(get(damaged, "x", "y"), "z");
    ASSERT_TRUE(iniSave(damaged));
}

} // namespace
} // namespace tdl
