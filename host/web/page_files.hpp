// The files of the emulated PC in the page's own storage. The page hands over every stored file
// before the program starts, and each file added or deleted while it runs; a file the program
// writes is kept once it is closed whole, and handed to the page to store and offer as a download.
// The page knows files by their names in Unicode; the programs' names are code page 437 bytes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/host_files.hpp"

namespace host {

class PageFiles final : public pc::HostFiles {
 public:
  // The files are the ones the page's calls reach.
  PageFiles();
  ~PageFiles() override;
  PageFiles(const PageFiles&) = delete;
  PageFiles& operator=(const PageFiles&) = delete;
  static PageFiles* current();

  std::unique_ptr<pc::HostFile> open_read(const char* name, std::string& failure) override;
  std::unique_ptr<pc::HostFile> create(const char* name, std::string& failure) override;

  // From the page: a stored file (replacing one of the same name) and a file deleted.
  void put(const std::string& name, std::vector<uint8_t> contents);
  void remove(const std::string& name);
  // A file written whole: kept, and handed to the page.
  void keep(const std::string& name, std::vector<uint8_t> contents);
  std::size_t size() const { return files_.size(); }

  // The name the page knows for a program's name: each byte as its code page 437 character.
  static std::string page_name(const char* name);

 private:
  std::map<std::string, std::vector<uint8_t>> files_;  // by page name
};

}  // namespace host
