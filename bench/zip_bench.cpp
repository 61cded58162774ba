// How the installation's zip extraction compares with `unzip`: both unpack
// the same archive of many small entries (folders, deflated text, stored
// binary) from the same file into an empty folder. Ours reads the file into
// memory first, as the download would have left it there, and that read is
// counted. Rounds alternate between the two; medians and the spread of the
// per-round ratios are printed. Nothing here decides a test's outcome.
//
//   zip_bench [entries=5000] [rounds=7]

#include <spawn.h>
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "platform/process.hpp"
#include "update/install_archive.hpp"

extern char** environ;

namespace {

using tirvon::bench::Clock;
using tirvon::bench::fail;
using tirvon::bench::median;
using tirvon::bench::seconds_since;

// An archive like an application's package: a few levels of folders, most
// entries small text that deflates well, every tenth a stored binary.
void write_archive(const std::string& path, std::size_t entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) fail("cannot create " + path);
  std::vector<std::string> contents;
  contents.reserve(entries);
  std::uint64_t state = 0x2545F4914F6CDD1Du;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::string folder = "app/lib" + std::to_string(i % 40) + "/part" + std::to_string(i % 7) + "/";
    if (i < 280) zip_dir_add(archive, folder.c_str(), ZIP_FL_ENC_UTF_8);
    std::string content;
    const std::size_t size = 512 + (i * 7919) % (24 * 1024);
    const bool binary = i % 10 == 0;
    while (content.size() < size) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      if (binary) {
        content.append(reinterpret_cast<const char*>(&state), sizeof state);
      } else {
        content += "line " + std::to_string(state % 1000) + " of a resource file with some repeated text\n";
      }
    }
    contents.push_back(std::move(content));
    const std::string name = folder + "file" + std::to_string(i) + (binary ? ".bin" : ".txt");
    zip_source_t* source = zip_source_buffer(archive, contents.back().data(), contents.back().size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) fail("cannot add " + name);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), binary ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  if (zip_close(archive) != 0) fail("cannot write " + path);
}

double run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) fail("cannot start " + argv[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(argv[0] + " failed");
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t entries = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 5000;
  const std::size_t rounds = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 7;
  if (entries == 0 || rounds == 0) fail("usage: zip_bench [entries] [rounds]");

  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tirvon-zip-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string archive = (dir / "package.zip").string();
  write_archive(archive, entries);
  const fs::path peer_out = dir / "unzip";
  const fs::path ours_out = dir / "ours";

  std::vector<double> peer, ours, ratio;
  for (std::size_t i = 0; i < rounds; ++i) {
    fs::remove_all(peer_out);
    fs::remove_all(ours_out);
    fs::create_directories(ours_out);
    peer.push_back(run({TIRVON_UNZIP, "-q", "-o", archive, "-d", peer_out.string()}));

    const auto start = Clock::now();
    std::ifstream in(archive, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto extracted = tirvon::update::extract_archive(bytes, ours_out, tirvon::platform::system_process());
        !extracted) {
      fail("extract_archive failed: " + extracted.error().display());
    }
    ours.push_back(seconds_since(start));
    ratio.push_back(ours.back() / peer.back());
  }
  // Both must have produced the same tree.
  std::size_t peer_files = 0, ours_files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(peer_out)) peer_files += entry.is_regular_file();
  for (const auto& entry : fs::recursive_directory_iterator(ours_out)) ours_files += entry.is_regular_file();
  if (peer_files != entries || ours_files != entries) fail("the two extractions differ in their files");
  const auto archive_mib = static_cast<double>(fs::file_size(archive)) / (1024.0 * 1024.0);
  fs::remove_all(dir);

  std::printf("archive: %zu files in 280 folders, %.1f MiB; %zu rounds, interleaved\n", entries, archive_mib, rounds);
  std::printf("round   unzip      extract_archive   ratio\n");
  for (std::size_t i = 0; i < rounds; ++i) {
    std::printf("%5zu   %6.3f s   %6.3f s          %6.3f\n", i + 1, peer[i], ours[i], ratio[i]);
  }
  const auto [low, high] = std::ranges::minmax(ratio);
  std::printf("median  %6.3f s   %6.3f s\n", median(peer), median(ours));
  std::printf("time ratio, ours / unzip (medians)   %6.3f   (rounds %.3f-%.3f)\n", median(ours) / median(peer), low,
              high);
  return 0;
}
