#pragma once

#include <cstddef>
#include <memory_resource>
#include <string_view>
#include <vector>

namespace tolvane {

// Room for many megabytes filled at once, such as a whole file read in:
// taken straight from the system in huge pages where it allows them, so that
// filling it costs a few page faults instead of one for every 4 KiB. What it
// held is wiped when it goes. Move-only.
class LargeBuffer {
public:
  LargeBuffer() = default;
  // Throws std::bad_alloc when the system has no room. Memory used here and
  // there rather than filled is better without huge pages (`hugePages`
  // false): each one is cleared whole the first time any byte of it is used.
  explicit LargeBuffer(std::size_t size, bool hugePages = true);
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;
  ~LargeBuffer();

  char* data() { return m_data; }
  const char* data() const { return m_data; }
  std::size_t size() const { return m_size; }
  // Keeps only the first `size` bytes, the only ones then wiped (the room
  // stays reserved): wiping room never written to would fill it in.
  void shrink(std::size_t size);
  std::string_view view() const { return {m_data, m_size}; }

private:
  void release() noexcept;

  char* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_mapped = 0;
};

// Memory for many small things made together and let go together, such as
// the texts of a large import: handed out from large buffers one after the
// other, never given back one by one, and wiped when the arena goes.
class LargeArena : public std::pmr::memory_resource {
public:
  explicit LargeArena(std::size_t blockSize = 8 * 1024 * 1024) : m_blockSize(blockSize) {}
  LargeArena(const LargeArena&) = delete;
  LargeArena& operator=(const LargeArena&) = delete;
  ~LargeArena() override;

  // A copy of `text` that lives as long as the arena.
  std::string_view keep(std::string_view text);

private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::size_t m_blockSize;
  std::vector<LargeBuffer> m_blocks;
  std::size_t m_used = 0;  // of the last block
};

// Advises the system to back the whole huge pages inside [data, data + size)
// with huge pages; nothing changes where it does not take the advice.
void adviseHugePages(void* data, std::size_t size);

}  // namespace tolvane
