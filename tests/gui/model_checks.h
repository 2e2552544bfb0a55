#pragma once

// Qt's own checks of a model's promises (indexes, parents, row counts, the
// signals around inserts, removals and resets), run on a model for as long as
// this object lives. Every complaint fails the running test.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::test {

class ModelChecks {
public:
  explicit ModelChecks(QAbstractItemModel* model) : m_previous(qInstallMessageHandler(&ModelChecks::record)) {
    complaints().clear();
    previousHandler() = m_previous;
    m_tester =
        std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
  }
  ~ModelChecks() {
    m_tester.reset();
    qInstallMessageHandler(m_previous);
    for (const std::string& complaint : complaints()) ADD_FAILURE() << "QAbstractItemModelTester: " << complaint;
    complaints().clear();
  }
  ModelChecks(const ModelChecks&) = delete;
  ModelChecks& operator=(const ModelChecks&) = delete;

private:
  static std::vector<std::string>& complaints() {
    static std::vector<std::string> said;
    return said;
  }
  static QtMessageHandler& previousHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
  }
  static void record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg && context.category != nullptr &&
        std::string(context.category) == "qt.modeltest") {
      complaints().push_back(text.toStdString());
      return;
    }
    if (previousHandler() != nullptr) previousHandler()(type, context, text);
  }

  QtMessageHandler m_previous;
  std::unique_ptr<QAbstractItemModelTester> m_tester;
};

}  // namespace tolvane::test
