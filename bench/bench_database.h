// The BBS lists the database benchmarks run on: realistic entries, the record order worst for
// the halving-gap Shell sort, and a list written to real files in a scratch directory.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/data_file.h"
#include "platform/linux/linux_file_system.h"

namespace brelk::bench {

class NoRetry : public LockRetryGate {
 public:
  bool RetryAfterLock() override { return false; }
};

struct EntryTexts {
  // Every text field filled as callers fill them (towns, sysop names, two comments, some blank)
  // rather than one town and one comment for all: for the benchmarks that read the texts.
  bool everyField = false;
};

// Entries as a real list holds them: names in mixed case, some shared by several entries, phone
// numbers in the forms callers type, a second node on some, speeds from 300 to 33600, and a
// mix of feature flags.
inline std::vector<BbsEntry> RealisticEntries(std::size_t n, std::uint32_t seed, EntryTexts texts = {}) {
  static const char* const kFirst[] = {"Night", "Dark", "Silver", "the", "Lost", "Crystal", "Midnight", "Iron",
                                       "PC", "Dragon's", "Phantom", "Electric", "blue", "Northern", "Cyber"};
  static const char* const kSecond[] = {"Owl", "Realm", "Dungeon", "Castle", "Connection", "Exchange", "Lair",
                                        "Outpost", "Board", "Link", "Nexus", "Tower", "Cafe", "Station"};
  static const char* const kCities[] = {"Portland, OR", "Springfield, IL", "Austin, TX", "Boston, MA",
                                        "Tampa, FL", "Denver, CO", "Toronto, ON", "Seattle, WA", "Columbus, OH"};
  static const char* const kSysops[] = {"John Smith", "Mary Ann Jones", "The Wizard", "Castle Keeper", "Dave Brown",
                                        "Night Hawk", "Sue Miller", "Captain Crunch"};
  static const char* const kSoftware[] = {"PCBoard 15.2", "Wildcat! 4", "RemoteAccess 2", "Maximus 3", "WWIV 4.24",
                                          "Renegade", "Spitfire 3.5", "TBBS 2.3"};
  static const char* const kComments[] = {"Files, doors and message networks", "Over 40 CD-ROMs on line",
                                          "FidoNet and RIME echoes", "Adult section for verified callers",
                                          "Online games: LORD, TradeWars, BRE", "", "Free access for all callers"};
  static const std::int32_t kSpeeds[] = {300, 1200, 2400, 9600, 14400, 16800, 19200, 21600, 28800, 33600};
  std::mt19937 random(seed);
  auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
  std::vector<BbsEntry> entries(n);
  for (std::size_t i = 0; i < n; ++i) {
    BbsEntry& e = entries[i];
    e.entryId = static_cast<std::int16_t>(i + 1);
    e.enteredBy = "Caller " + std::to_string(random() % 400);
    e.updated = 34000 + static_cast<std::int32_t>(random() % 2500);
    e.bbsName = std::string(kFirst[pick(15)]) + " " + kSecond[pick(14)];
    if (random() % 4 != 0) e.bbsName += " " + std::to_string(random() % 90);  // a quarter are shared names
    if (texts.everyField) {
      e.location = kCities[pick(9)];
      e.sysop = kSysops[pick(8)];
    } else {
      e.location = "Springfield, ST";
      e.sysop = "Sysop " + std::to_string(random() % 5000);
    }
    e.software = kSoftware[pick(8)];
    const auto area = static_cast<unsigned>(200 + random() % 700), exchange = static_cast<unsigned>(200 + random() % 800),
               line = static_cast<unsigned>(random() % 10000);
    char phone[48];
    if (random() % 2)
      std::snprintf(phone, sizeof phone, "(%03u) %03u-%04u", area, exchange, line);
    else
      std::snprintf(phone, sizeof phone, "%03u-%03u-%04u", area, exchange, line);
    e.node1Phone = phone;
    if (random() % 10 < 3) {
      std::snprintf(phone, sizeof phone, "%03u-%03u-%04u", area, exchange, (line + 1) % 10000);
      e.node2Phone = phone;
    }
    e.netAddress = random() % 2 ? "1:" + std::to_string(100 + random() % 300) + "/" + std::to_string(random() % 999) : "";
    e.hdMegs = static_cast<std::int16_t>(random() % 9000);
    e.cdRoms = static_cast<std::int16_t>(random() % 14);
    e.maxBaud = kSpeeds[pick(10)];
    if (texts.everyField) {
      e.comment1 = kComments[pick(7)];
      e.comment2 = kComments[pick(7)];
    } else {
      e.comment1 = "Files, doors and message networks";
    }
    e.flags = static_cast<std::int16_t>(random() % 256);
  }
  return entries;
}

// The smaller half of the names on odd record numbers and the larger half on even ones: with
// halving gaps from a power of two the two halves never meet before the last pass, which then
// makes about n*n/8 exchanges. With sharedNames each name is held by two entries, so the order
// of ties has to come out of the Shell sort's passes rather than from the names alone.
inline std::vector<BbsEntry> WorstOrderForHalvingGaps(std::size_t n, bool sharedNames) {
  std::vector<BbsEntry> entries = RealisticEntries(n, 7);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t place = i % 2 == 0 ? i / 2 : n / 2 + i / 2;
    char name[32];
    std::snprintf(name, sizeof name, "BBS %06zu", sharedNames ? place / 2 : place);
    entries[i].bbsName = name;
  }
  return entries;
}

class DatabaseOnDisk {
 public:
  explicit DatabaseOnDisk(const std::vector<BbsEntry>& entries) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/brelk-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    files_ = std::make_unique<LinuxFileSystem>(dir_);
    data_ = std::make_unique<BbsDataFile>(*files_, state_, gate_);
    std::string bytes;
    bytes.reserve(entries.size() * kEntrySize);
    for (const BbsEntry& e : entries) {
      const EntryBytes record = EncodeEntry(e);
      bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    files_->ReplaceWhole(kDataFileName, bytes);
  }
  ~DatabaseOnDisk() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  BbsDataFile& data() { return *data_; }
  LinuxFileSystem& files() { return *files_; }
  const std::string& dir() const { return dir_; }
  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
  std::unique_ptr<LinuxFileSystem> files_;
  CallState state_;
  NoRetry gate_;
  std::unique_ptr<BbsDataFile> data_;
};

}  // namespace brelk::bench
