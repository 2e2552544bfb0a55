/*
 * Maps memory straight from the kernel and cuts small allocations from it by moving an offset. The
 * arena fills only its last buffer, with m_used as the first free byte there. A buffer wipes as
 * many bytes as its recorded size, so the arena lowers that size to what was used before it leaves
 * a buffer.
 */
#include "common/large_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "common/secure.h"

namespace tolvane {

namespace {

constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
constexpr std::uintptr_t kPage = 4096;

void* mapAnonymous(std::size_t size) {
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  return mapped;
}

}  // namespace

void adviseHugePages(void* data, std::size_t size) {
  // Rounds the start up and the end down, so partly covered huge pages are left out: 4 MiB
  // starting at 3 MiB gives 4 to 6 MiB.
  const auto first = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (first + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (first + size) & ~(kHugePage - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

LargeBuffer::LargeBuffer(std::size_t size, bool hugePages) : m_size(size) {
  if (size == 0) return;
  if (!hugePages || size < kHugePage) {
    // A huge page would only cost more to fill.
    m_mapped = (size + kPage - 1) & ~(kPage - 1);
    m_data = static_cast<char*>(mapAnonymous(m_mapped));
    return;
  }
  // Whole huge pages from a huge page's start: a mapping one huge page
  // larger is cut to its aligned part.
  m_mapped = (size + kHugePage - 1) & ~(kHugePage - 1);
  // For 5 MiB asked, m_mapped is 6 MiB and 8 MiB are mapped. If they start at 3 MiB, the part from
  // 4 to 10 MiB is kept and 1 MiB is unmapped on either side.
  auto* const mapped = static_cast<char*>(mapAnonymous(m_mapped + kHugePage));
  const auto first = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (first + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned != first) ::munmap(mapped, aligned - first);
  if (aligned - first != kHugePage) ::munmap(reinterpret_cast<void*>(aligned + m_mapped), first + kHugePage - aligned);
  m_data = reinterpret_cast<char*>(aligned);
  adviseHugePages(m_data, m_mapped);
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    release();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_mapped = std::exchange(other.m_mapped, 0);
  }
  return *this;
}

LargeBuffer::~LargeBuffer() { release(); }

void LargeBuffer::shrink(std::size_t size) {
  if (size < m_size) m_size = size;
}

void LargeBuffer::release() noexcept {
  if (m_data == nullptr) return;
  // Has to come before munmap, and covers m_size rather than m_mapped, so room cut off by shrink
  // is not touched.
  wipe(m_data, m_size);
  ::munmap(m_data, m_mapped);
  m_data = nullptr;
  m_size = m_mapped = 0;
}

LargeArena::~LargeArena() {
  // This body runs before m_blocks is destroyed, so the last buffer's wipe already sees the
  // lowered size.
  if (!m_blocks.empty()) m_blocks.back().shrink(m_used);
}

std::string_view LargeArena::keep(std::string_view text) {
  if (text.empty()) return {};
  auto* const bytes = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(bytes, text.data(), text.size());
  return {bytes, text.size()};
}

void* LargeArena::do_allocate(std::size_t bytes, std::size_t alignment) {
  // The alignment must be a power of two for this mask: offset 13 with alignment 8 gives 16.
  std::size_t start = (m_used + alignment - 1) & ~(alignment - 1);
  // start is compared first, because size() - start would wrap around once rounding had gone past
  // the end.
  if (m_blocks.empty() || start > m_blocks.back().size() || bytes > m_blocks.back().size() - start) {
    if (!m_blocks.empty()) m_blocks.back().shrink(m_used);
    // A fresh mapping starts on a page, which is aligned enough for anything.
    m_blocks.emplace_back(std::max(bytes, m_blockSize));
    // Growing the vector moves the buffers but not their mappings, so pointers handed out earlier
    // stay valid.
    start = 0;
  }
  m_used = start + bytes;
  return m_blocks.back().data() + start;
}

}  // namespace tolvane
