#pragma once

#include <functional>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane {

// The output refused bytes (a stream in a failed state).
class CsvWriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Whether `cell` has to be written between quotation marks so that it reads
// back unchanged: it is not empty and begins or ends with a space or a tab, or
// holds CR, LF, a comma or a quotation mark.
bool csvCellNeedsQuotes(std::string_view cell);

// Writes CSV rows to a sink, one call per finished row, so nothing but the
// current row is held. Cells are separated by "," and every row, the last
// included, ends with CR LF. No byte-order mark is written.
class CsvWriter {
public:
  // Receives the bytes of each finished row, e.g. AtomicFileWriter::write.
  using Sink = std::function<void(std::string_view)>;

  explicit CsvWriter(Sink sink);
  // Throws CsvWriteError when the stream fails; it must outlive the writer.
  explicit CsvWriter(std::ostream& out);

  void writeCell(std::string_view cell);
  // Ends the current row and hands it to the sink. A row without cells is an
  // empty line, which reads back as one empty cell.
  void endRow();

  template <typename Cells>
  void writeRow(const Cells& cells) {
    for (const auto& cell : cells) writeCell(cell);
    endRow();
  }
  void writeRow(std::initializer_list<std::string_view> cells) { writeRow<>(cells); }

private:
  Sink m_sink;
  std::string m_row;
  bool m_rowHasCells = false;
};

}  // namespace tolvane
