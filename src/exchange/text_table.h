#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "common/large_buffer.h"

namespace tolvane {

// Texts met so far, each with a value: the duplicate keys of an import and
// its category names. Open addressing over one block of slots, a quarter of
// them left empty so that a probe ends soon, with the texts' bytes in an
// arena: a million texts cost no allocation each, and a lookup reads a few
// neighbouring slots instead of a chain of nodes spread over the heap.
// `Hash` is for tests, which make texts collide.
template <typename Value, typename Hash = std::hash<std::string_view>>
class TextTable {
public:
  // Room for `most` texts, which the caller knows to be the most it keeps;
  // `fewer` when it is likely to keep far fewer, as most rows of a file name
  // the same few categories, and the slots are then used here and there.
  enum class Expect { Most, Fewer };
  TextTable(std::size_t most, LargeArena& texts, Expect expect = Expect::Most) : m_texts(texts), m_most(most) {
    if (most >= UINT32_MAX / 2) throw std::length_error("too many texts to compare");
    m_size = most + most / 3 + 16;
    // Fresh memory reads as zero: every slot starts empty.
    m_memory = LargeBuffer(m_size * sizeof(Slot), expect == Expect::Most);
    m_slots = new (m_memory.data()) Slot[m_size];
  }
  TextTable(const TextTable&) = delete;
  TextTable& operator=(const TextTable&) = delete;
  // The slots hold where the texts are, not the texts, which the arena wipes:
  // wiping the slots would only fill in the pages never used.
  ~TextTable() { m_memory.shrink(0); }

  // Whether it holds as many texts as it was made for.
  bool full() const { return m_count == m_most; }

  // The value kept for `text`, or nullptr.
  Value* find(std::string_view text) {
    Slot& slot = slotFor(text, hashOf(text));
    return slot.tag == 0 ? nullptr : &slot.value;
  }
  // The value kept for `text`, or nullptr once `value` is kept for it.
  Value* findOrKeep(std::string_view text, const Value& value) {
    bool kept = false;
    Value& found = findOrMake(text, [&value, &kept] {
      kept = true;
      return value;
    });
    return kept ? nullptr : &found;
  }
  // The value kept for `text`, or the one `make()` gives, kept for it then;
  // nothing is kept when make() throws. make() may use other tables.
  template <typename Make>
  Value& findOrMake(std::string_view text, Make make) {
    if (text.size() > UINT32_MAX) throw std::length_error("a text to compare is longer than 4 GiB");
    const std::size_t hash = hashOf(text);
    Slot& slot = slotFor(text, hash);
    if (slot.tag != 0) return slot.value;
    if (m_count == m_most) throw std::logic_error("more texts than their table was made for");
    const Value value = make();
    slot = Slot{m_texts.keep(text).data(), static_cast<std::uint32_t>(text.size()), tagOf(hash), value};
    ++m_count;
    return slot.value;
  }

private:
  struct Slot {
    const char* text;
    std::uint32_t length;
    std::uint32_t tag;  // zero while the slot is empty
    Value value;
  };
  static_assert(std::is_trivially_default_constructible_v<Slot> && std::is_trivially_destructible_v<Slot>);

  static std::size_t hashOf(std::string_view text) { return Hash{}(text); }
  static std::uint32_t tagOf(std::size_t hash) { return static_cast<std::uint32_t>(hash) | 1U; }

  // The slot that holds `text`, or the empty one where it would go. The
  // hash's high bits pick the first slot (the table has fewer than 2^32), its
  // low bits make the tag.
  Slot& slotFor(std::string_view text, std::size_t hash) {
    const std::uint32_t tag = tagOf(hash);
    std::size_t i = ((hash >> 32) * m_size) >> 32;
    for (;; i = i + 1 == m_size ? 0 : i + 1) {
      Slot& slot = m_slots[i];
      if (slot.tag == 0 || (slot.tag == tag && std::string_view(slot.text, slot.length) == text)) return slot;
    }
  }

  LargeArena& m_texts;
  std::size_t m_most;
  LargeBuffer m_memory;
  Slot* m_slots = nullptr;
  std::size_t m_size = 0;
  std::size_t m_count = 0;
};

}  // namespace tolvane
