// The files of the emulated PC in the page's own storage. The page hands over every stored file
// before the program starts, and each file added or deleted while it runs; a file the program
// writes takes its place once it is closed whole, and is handed on to the page.
// The page knows files by their names in Unicode; the programs' names are code page 437 bytes. The
// page's calls may come on another thread than the program's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pc/host_files.hpp"

namespace host {

class PageFiles final : public pc::HostFiles {
 public:
  // `kept` hears of each file the program has written whole (to store it and offer it as a
  // download). The files are the ones the page's calls reach.
  using Kept = std::function<void(const std::string& name, const std::vector<uint8_t>& contents)>;
  explicit PageFiles(Kept kept = nullptr);
  ~PageFiles() override;
  PageFiles(const PageFiles&) = delete;
  PageFiles& operator=(const PageFiles&) = delete;
  static PageFiles* current();

  std::unique_ptr<pc::HostFile> open_read(const char* name, std::string& failure) override;
  std::unique_ptr<pc::HostFile> create(const char* name, std::string& failure) override;

  // From the page: a stored file (replacing one of the same name) and a file deleted.
  void put(const std::string& name, std::vector<uint8_t> contents);
  void remove(const std::string& name);
  // A file written whole: kept, and told to `kept`.
  void keep(const std::string& name, std::vector<uint8_t> contents);
  std::size_t size() const;

  // The name the page knows for a program's name: each byte as its code page 437 character.
  static std::string page_name(const char* name);

 private:
  Kept kept_;
  mutable std::mutex mutex_;  // guards files_
  std::map<std::string, std::vector<uint8_t>> files_;  // by page name
};

}  // namespace host
