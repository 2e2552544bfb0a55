#include "common/contacts_sort.h"

#include <QString>
#include <algorithm>
#include <numeric>

#include "common/user_locale.h"

namespace tolvane {
namespace {

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLocale collationLocale(const QLocale& locale) {
  // The "C" locale collates by code point, which puts every accented letter
  // after "z"; English uses the Unicode default order unchanged.
  return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

}  // namespace

ContactTextOrder::ContactTextOrder() : ContactTextOrder(collationLocaleFromEnvironment()) {}

ContactTextOrder::ContactTextOrder(const QLocale& locale) : m_collator(collationLocale(locale)) {
  m_collator.setNumericMode(true);
  m_collator.setCaseSensitivity(Qt::CaseInsensitive);
  m_collator.setIgnorePunctuation(false);
}

int ContactTextOrder::compare(std::string_view left, std::string_view right) const {
  return m_collator.compare(fromUtf8(left), fromUtf8(right));
}

std::vector<std::size_t> ContactTextOrder::sortedPositions(const std::vector<std::string_view>& texts,
                                                           bool ascending) const {
  // One key per text instead of a conversion and collation per comparison.
  std::vector<QCollatorSortKey> keys;
  keys.reserve(texts.size());
  for (std::string_view text : texts) keys.push_back(m_collator.sortKey(fromUtf8(text)));
  std::vector<std::size_t> order(texts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int result = keys[a].compare(keys[b]);
    return ascending ? result < 0 : result > 0;
  });
  return order;
}

int compareContactTexts(std::string_view left, std::string_view right, bool ascending) {
  // One collator per thread: building one loads the locale's tables.
  thread_local const ContactTextOrder order;
  const int result = order.compare(left, right);
  return ascending ? result : -result;
}

}  // namespace tolvane
