// Sections of many keys: a file of 80,000 keys in one section loads with the last value of a
// repeated key at its first position, joined line keys merge into the earlier key of their name,
// and lookups and edits through the key index find what comparing every name finds.
#include "engineTestSupport.h"

#include "inifile/iniInternal.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace engineTest;

// A reference of one section's keys in order: a name seen again (by the rule's key) keeps its
// position and takes the new value and quote flag.
struct Model {
    struct Entry {
        std::string name;
        std::string value;
        bool quoted;
    };
    bool caseSensitive;
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> positions;

    // What the rule compares of a name; the names here have no outer white space.
    std::string keyOf(const std::string& name) const {
        if (caseSensitive) return name;
        std::string upper = name;
        for (char& byte : upper)
            byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
        return upper;
    }
    void store(const std::string& name, const std::string& value, bool quoted) {
        const auto found = positions.find(keyOf(name));
        if (found != positions.end()) {
            entries[found->second].value = value;
            entries[found->second].quoted = quoted;
            return;
        }
        positions.emplace(keyOf(name), entries.size());
        entries.push_back({name, value, quoted});
    }
    std::string dump(const std::string& section) const {
        std::string text = "[" + section + "]\n";
        for (const Entry& entry : entries) {
            text +=
                entry.name + "=" + (entry.quoted ? "\"" + entry.value + "\"" : entry.value) + "\n";
        }
        return text;
    }
};

// The other spelling of a name that the case-insensitive rule takes for the same.
std::string otherCase(const std::string& name) {
    std::string other = name;
    for (char& byte : other) {
        byte = std::isupper(static_cast<unsigned char>(byte))
                   ? static_cast<char>(std::tolower(static_cast<unsigned char>(byte)))
                   : static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
    }
    return other;
}

class LargeSection : public ::testing::TestWithParam<bool> {
protected:
    bool caseSensitive() const { return GetParam(); }
};

// 80,000 keys, and after every fifth one a repeat of an earlier key, spelled in the other case
// and padded with blanks every other time: by the case-insensitive rule all repeats replace a
// value, by the case-sensitive one the other spelling is a key of its own.
TEST_P(LargeSection, EightyThousandKeysLoadWithTheLastValueAtTheFirstPosition) {
    constexpr int kKeys = 80000;
    Model model{caseSensitive(), {}, {}};
    std::string text = "; many keys\n[Big]\n";
    for (int i = 0; i < kKeys; ++i) {
        const std::string name = "Key" + std::to_string(i);
        const std::string value = "first" + std::to_string(i);
        text += name + " = " + value + "\n";
        model.store(name, value, false);
        if (i % 5 == 4) {
            const std::string earlier = "Key" + std::to_string(i / 2);
            const std::string spelled = i % 10 == 4 ? otherCase(earlier) : earlier;
            const std::string again = "again" + std::to_string(i);
            text += (i % 20 == 9 ? "  " + spelled + "\t=  \"" : spelled + "=\"") + again + "\"\n";
            model.store(spelled, again, true);
        }
    }
    TempDir dir;
    const std::string path = dir.file("big.ini");
    writeFile(path, text);
    Doc doc = newDoc(caseSensitive());
    ASSERT_EQ(engine::ini_load(doc.get(), path.c_str()), 0);
    ASSERT_EQ(doc->sectionCount, 1u);
    EXPECT_EQ(doc->sections[0]->keyCount, model.entries.size());
    EXPECT_EQ(dump(doc.get()), model.dump("Big"));

    // Every key is found by its own name (and, case-insensitively, by the other spelling); names
    // that are not there are not found.
    for (const Model::Entry& entry : model.entries) {
        const char* value = nullptr;
        ASSERT_EQ(engine::ini_getValue(doc.get(), "Big", entry.name.c_str(), &value), 1)
            << entry.name;
        EXPECT_EQ(value, entry.value) << entry.name;
        if (!caseSensitive()) {
            EXPECT_EQ(
                engine::ini_keyExists(doc.get(), "Big", (" " + otherCase(entry.name)).c_str()), 1)
                << entry.name;
        }
    }
    for (const std::string absent : {"Key80000", "Key-1", "Key", "Key1 0", "first1"}) {
        EXPECT_EQ(engine::ini_keyExists(doc.get(), "Big", absent.c_str()), 0) << absent;
    }
}

// Runs of line keys join into their first key at the end of the file, which then takes the base
// name; where a key of that name is there already, the first of the two positions keeps the
// value (and quote flag) of the later one.
TEST_P(LargeSection, JoinedKeysMergeIntoTheEarlierKeyOfTheirName) {
    constexpr int kKeys = 20000;
    // The keys as the parser stores them, then joined and merged as the file format says.
    Model parsed{caseSensitive(), {}, {}};
    std::string text = "[Big]\n";
    const auto line = [&](const std::string& name, const std::string& value, bool quoted) {
        text += name + " = " + (quoted ? "\"" + value + "\"" : value) + "\n";
        parsed.store(name, value, quoted);
    };
    for (int i = 0; i < kKeys; ++i) {
        const std::string name = "k" + std::to_string(i);
        line(name, "plain" + std::to_string(i), false);
        if (i % 3 == 1) {
            // A run named after an earlier key, in the other case every other time.
            const std::string base =
                i % 2 == 0 ? "k" + std::to_string(i / 3) : "K" + std::to_string(i / 3);
            line(base + " Line1", "a" + std::to_string(i), i % 4 == 1);
            line(base + " Line2", "b", false);
        }
        if (i % 7 == 3) {
            // A run named after a key that comes later in the file.
            line("k" + std::to_string(i + 5) + " Line0001", "x" + std::to_string(i), true);
            line("k" + std::to_string(i + 5) + " Line0002", "y", false);
        }
    }
    Model joined{caseSensitive(), {}, {}};
    for (std::size_t k = 0; k < parsed.entries.size(); ++k) {
        Model::Entry entry = parsed.entries[k];
        const std::size_t marker = entry.name.find(" Line");
        const std::string number = marker == std::string::npos ? "" : entry.name.substr(marker + 5);
        if (marker != std::string::npos && std::stoi(number) == 1) {
            std::string value = entry.value;
            while (k + 1 < parsed.entries.size()) {
                const std::string& next = parsed.entries[k + 1].name;
                const std::size_t nextMarker = next.find(" Line");
                if (nextMarker == std::string::npos ||
                    std::stoi(next.substr(nextMarker + 5)) == 1) {
                    break;
                }
                value += parsed.entries[++k].value;
            }
            entry = {entry.name.substr(0, marker), value, entry.quoted};
        }
        joined.store(entry.name, entry.value, entry.quoted);
    }

    TempDir dir;
    const std::string path = dir.file("joined.ini");
    writeFile(path, text);
    Doc doc = newDoc(caseSensitive());
    ASSERT_EQ(engine::ini_load(doc.get(), path.c_str()), 0);
    EXPECT_EQ(dump(doc.get()), joined.dump("Big"));
    for (const Model::Entry& entry : joined.entries) {
        const char* value = nullptr;
        ASSERT_EQ(engine::ini_getValue(doc.get(), "Big", entry.name.c_str(), &value), 1)
            << entry.name;
        EXPECT_EQ(value, entry.value) << entry.name;
    }
}

INSTANTIATE_TEST_SUITE_P(ByRule, LargeSection, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "CaseSensitive" : "CaseInsensitive";
                         });

// The first key of the section that the document's rule matches, by comparing every name: the
// reference of a key lookup.
const engine::tIniKey* scannedKey(const engine::tIniDoc* doc, const engine::tIniSection* section,
                                  const std::string& name) {
    for (std::size_t k = 0; section != nullptr && k < section->keyCount; ++k) {
        if (engine::nIniEngine::namesMatch(doc, section->keys[k]->name, name.c_str())) {
            return section->keys[k];
        }
    }
    return nullptr;
}

const engine::tIniSection* scannedSection(const engine::tIniDoc* doc, const std::string& name) {
    for (std::size_t s = 0; s < doc->sectionCount; ++s) {
        if (engine::nIniEngine::namesMatch(doc, doc->sections[s]->name, name.c_str())) {
            return doc->sections[s];
        }
    }
    return nullptr;
}

// Stores, replacements (longer and shorter), removals, renames of the section, switches of the
// name rule (which can leave two keys of one name) and of the locale, and loads, at random:
// after each step every lookup finds the key that comparing every name finds.
TEST(KeyIndex, LookupsFindWhatComparingEveryNameFinds) {
    const std::string formerLocale = std::setlocale(LC_CTYPE, nullptr);
    const bool otherLocale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    std::setlocale(LC_CTYPE, "C");
    for (const bool startCaseSensitive : {true, false}) {
        SCOPED_TRACE(startCaseSensitive ? "starting case-sensitive" : "starting case-insensitive");
        TempDir dir;
        Doc doc = newDoc(startCaseSensitive);
        std::uint32_t random = 2024;
        const auto next = [&random](std::uint32_t range) {
            random = random * 1103515245u + 12345u;
            return (random >> 16) % range;
        };
        std::string section = "Big";
        const auto keyName = [&](std::uint32_t n) {
            switch (next(4)) {
            case 0: return "key" + std::to_string(n);
            case 1: return "KEY" + std::to_string(n);
            case 2: return " key" + std::to_string(n) + "\t";
            default: return "Key" + std::to_string(n);
            }
        };
        for (int step = 0; step < 6000; ++step) {
            const std::uint32_t n = next(700);
            switch (next(20)) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            case 6:
            case 7:
                ASSERT_EQ(engine::ini_setValue(doc.get(), section.c_str(), keyName(n).c_str(),
                                               std::string(next(40), 'v').c_str(), next(2) == 0),
                          1);
                break;
            case 8:
            case 9:
            case 10:
            case 11: engine::ini_removeKey(doc.get(), section.c_str(), keyName(n).c_str()); break;
            case 12: {
                const std::string renamed = next(2) == 0 ? "Big" : "big" + std::to_string(n % 3);
                if (engine::ini_renameSection(doc.get(), section.c_str(), renamed.c_str()) == 1) {
                    section = renamed;
                }
                break;
            }
            case 13:
                if (next(8) == 0) engine::ini_setCaseSensitive(doc.get(), !doc->caseSensitive);
                break;
            case 14:
                if (otherLocale && next(4) == 0) {
                    std::setlocale(LC_CTYPE, next(2) == 0 ? "C.UTF-8" : "C");
                }
                break;
            case 15:
                if (next(40) == 0) {
                    std::string text = "[" + section + "]\n";
                    for (int k = 0; k < 300; ++k) {
                        text += keyName(next(400)) + " = w" + std::to_string(k) + "\n";
                    }
                    writeFile(dir.file("keys.ini"), text);
                    ASSERT_EQ(engine::ini_load(doc.get(), dir.file("keys.ini").c_str()), 0);
                }
                break;
            default: break;
            }
            const engine::tIniSection* target = scannedSection(doc.get(), section);
            for (int probe = 0; probe < 6; ++probe) {
                const std::string name = probe == 0 ? keyName(n) : keyName(next(750));
                const engine::tIniKey* expected = scannedKey(doc.get(), target, name);
                const char* value = nullptr;
                ASSERT_EQ(engine::ini_getValue(doc.get(), section.c_str(), name.c_str(), &value),
                          expected != nullptr ? 1 : 0)
                    << "step " << step << ", \"" << name << '"';
                if (expected != nullptr) {
                    ASSERT_EQ(value, expected->value) << "step " << step << ", " << name;
                }
            }
        }
    }
    std::setlocale(LC_CTYPE, formerLocale.c_str());
}

// A value or a section name may be replaced by a piece of itself (as returned by a lookup), and
// a value grows and shrinks again; in small sections and in ones with a key index alike.
TEST(KeyIndex, ValuesAndNamesMayBeReplacedByPiecesOfThemselves) {
    for (const int keys : {1, 40}) {
        SCOPED_TRACE(std::to_string(keys) + " keys");
        Doc doc = newDoc(true);
        for (int k = 0; k < keys; ++k) {
            ASSERT_EQ(engine::ini_setValue(doc.get(), "A long section name",
                                           ("k" + std::to_string(k)).c_str(), "v", false),
                      1);
        }
        const char* key = "k0";
        const std::string values[] = {"short", std::string(300, 'L'), "mid-length value", "",
                                      "x",     std::string(1000, 'M')};
        for (const std::string& value : values) {
            ASSERT_EQ(
                engine::ini_setValue(doc.get(), "A long section name", key, value.c_str(), true),
                1);
            const char* stored = nullptr;
            ASSERT_EQ(engine::ini_getValue(doc.get(), "A long section name", key, &stored), 1);
            EXPECT_EQ(stored, value);
        }
        // The stored value's own tail, blanks and all, becomes the value (trimmed as any value).
        ASSERT_EQ(engine::ini_setValue(doc.get(), "A long section name", key,
                                       "  head  middle tail ", false),
                  1);
        const char* stored = nullptr;
        ASSERT_EQ(engine::ini_getValue(doc.get(), "A long section name", key, &stored), 1);
        ASSERT_EQ(engine::ini_setValue(doc.get(), "A long section name", key, stored + 4, false),
                  1);
        ASSERT_EQ(engine::ini_getValue(doc.get(), "A long section name", key, &stored), 1);
        EXPECT_STREQ(stored, "middle tail");

        const char* name = doc->sections[0]->name;
        ASSERT_EQ(engine::ini_renameSection(doc.get(), "A long section name", name + 2), 1);
        EXPECT_STREQ(doc->sections[0]->name, "long section name");
        ASSERT_EQ(engine::ini_renameSection(doc.get(), "long section name",
                                            "A much longer section name than before"),
                  1);
        EXPECT_EQ(engine::ini_keyExists(doc.get(), "A much longer section name than before", key),
                  1);
        EXPECT_EQ(engine::ini_sectionExists(doc.get(), "long section name"), 0);
        EXPECT_EQ(doc->sections[0]->keyCount, static_cast<std::size_t>(keys));
    }
}

}  // namespace
