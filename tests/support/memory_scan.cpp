#include "support/memory_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/secure.h"

namespace tolvane::test {

namespace {

struct Region {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

std::vector<Region> writableRegions() {
  std::vector<Region> regions;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    Region region;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &region.from, &region.to, perms) != 3) continue;
    if (perms[0] != 'r' || perms[1] != 'w') continue;
    if (line.find("[stack") != std::string::npos || line.find("[vvar") != std::string::npos) continue;
    regions.push_back(region);
  }
  return regions;
}

}  // namespace

int occurrencesInMemory(std::string_view secret) {
  if (secret.empty()) return 0;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  // Allocated before the regions are listed, so that it is one of them and
  // holds only zeros (or the part being read) when it is read itself.
  std::vector<char> buffer(kChunk + secret.size(), '\0');
  const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (memory < 0) return -1;
  int found = 0;
  for (const Region& region : writableRegions()) {
    for (std::uint64_t at = region.from; at < region.to; at += kChunk) {
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), region.to - at));
      const ssize_t got = ::pread(memory, buffer.data(), wanted, static_cast<off_t>(at));
      if (got <= 0) break;
      const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
      // A match starting in the overlap is counted with the next chunk.
      for (std::size_t hit = bytes.find(secret); hit != std::string_view::npos && hit < kChunk;
           hit = bytes.find(secret, hit + 1))
        ++found;
      wipe(buffer.data(), buffer.size());
    }
  }
  ::close(memory);
  return found;
}

}  // namespace tolvane::test
