/*
 * Runs bulk emails and SMS on BulkSend, whose workers call a job function with a job index.
 * start() first puts everything the jobs need into Inputs on the heap, and the job function reads
 * it there by reference, so Inputs must not change while workers run. A job index is also the
 * index of an address entry or number, except in a one-to-all email, where job 0 covers the whole
 * list. A personal text or SMS part that filledTextProblem refuses fails its own job before the
 * sender is called.
 */
#include "messaging/message_sends.h"

#include "common/secure.h"
#include "messaging/log_line.h"
#include "messaging/message_fields.h"
#include "messaging/sms_sender.h"

namespace tolvane::messaging {

// Shared by all workers for the length of the send. The password is wiped in the destructor, which
// runs after m_send is destroyed because members go in reverse order of declaration.
struct EmailSend::Inputs {
  NetworkOptions options;
  SmtpAccount account;
  EmailContent content;
  std::vector<std::string> addressEntries;
  std::vector<PersonalEmail> personal;
  ~Inputs() { wipe(account.password); }
};

EmailSend::EmailSend(WorkerCensus& census, SendCallbacks callbacks, NetworkOptions options)
    : m_inputs(std::make_unique<Inputs>()), m_send(WorkerKind::Email, census, std::move(callbacks)) {
  // Passed on before `options` is moved from, as the move may leave its list of pauses empty.
  m_send.setRetryPauses(options.retryPauses);
  m_inputs->options = std::move(options);
}

// Defaulted here and not in the header, because deleting m_inputs needs the complete Inputs.
EmailSend::~EmailSend() = default;

// The inputs are stored first and the workers started last, so no job sees a half-filled Inputs.
// Parameters that were moved from are not read again; sizes and flags come from `inputs`.
WorkersStarted EmailSend::start(SmtpAccount account, EmailContent content, std::vector<std::string> addressEntries,
                                int workerCount, std::vector<PersonalEmail> personal) {
  Inputs& inputs = *m_inputs;
  inputs.account = std::move(account);
  // The moved-from password may keep its characters: they are wiped.
  wipe(account.password);  // NOLINT(bugprone-use-after-move)
  inputs.content = std::move(content);
  inputs.addressEntries = std::move(addressEntries);
  // A list whose length differs from the entries is dropped whole, since its texts could not be
  // matched to them by index; the entries then get the content's own subject and body. For three
  // entries, two personal texts are ignored.
  if (!inputs.content.oneToAll && personal.size() == inputs.addressEntries.size()) {
    inputs.personal = std::move(personal);
  }
  const bool oneToAll = inputs.content.oneToAll;
  const std::size_t jobs = oneToAll ? 1 : inputs.addressEntries.size();
  std::vector<std::string> names;
  if (!oneToAll) names = inputs.addressEntries;
  if (oneToAll) m_send.setRecipientsPerJob({inputs.addressEntries.size()});
  return m_send.start(
      oneToAll ? 1 : workerCount, jobs,
      [&inputs](std::size_t jobIndex, WorkerContext& worker) {
        // Made on a worker's first job and kept in its context, so its later jobs find the same
        // connection object.
        if (!worker.state) worker.state = std::make_shared<SmtpConnection>();
        auto& connection = *static_cast<SmtpConnection*>(worker.state.get());
        // `personal` is either empty or as long as the entries, so one send takes the same branch
        // for all its jobs.
        if (jobIndex < inputs.personal.size()) {
          // A contact's own text fails only its own email.
          const std::string problem =
              filledTextProblem(inputs.personal[jobIndex].subject, inputs.personal[jobIndex].body);
          if (!problem.empty()) return JobResult{false, problem, FailureScope::ThisJob};
          // A copy, because other workers read inputs.content at the same time; it carries the
          // attachment along.
          EmailContent filled = inputs.content;
          filled.subject = inputs.personal[jobIndex].subject;
          filled.body = inputs.personal[jobIndex].body;
          return sendEmail(inputs.account, filled, inputs.addressEntries, jobIndex, inputs.options, connection,
                           worker.stopFlag());
        }
        return sendEmail(inputs.account, inputs.content, inputs.addressEntries, jobIndex, inputs.options, connection,
                         worker.stopFlag());
      },
      std::move(names));
}

// Outside one-to-all mode jobs and entries match one to one, so the job records are the answer.
// Otherwise the single record is spread over the entries: with three entries and two recipient
// results, entries 0 and 1 get their own outcome and entry 2 the outcome of the whole job.
std::vector<JobRecord> EmailSend::recipientRecords() const {
  std::vector<JobRecord> records = m_send.jobRecords();
  if (!m_inputs->content.oneToAll) return records;
  // Without a record yet, the entries get a default one.
  const JobRecord all = records.empty() ? JobRecord{} : records.front();
  std::vector<JobRecord> perEntry(m_inputs->addressEntries.size(), JobRecord{all.outcome, all.reason, {}});
  for (std::size_t i = 0; i < perEntry.size() && i < all.recipients.size(); ++i) {
    perEntry[i] = {all.recipients[i].outcome, all.recipients[i].reason, {}};
  }
  return perEntry;
}

struct SmsSend::Inputs {
  NetworkOptions options;
  SmsAccount account;
  std::vector<std::string> numbers;
  std::vector<std::vector<std::string>> parts;  // per number
  ~Inputs() { wipe(account.password); }
};

SmsSend::SmsSend(WorkerCensus& census, SendCallbacks callbacks, NetworkOptions options)
    : m_inputs(std::make_unique<Inputs>()), m_send(WorkerKind::Sms, census, std::move(callbacks)) {
  m_send.setRetryPauses(options.retryPauses);
  m_inputs->options = std::move(options);
}

SmsSend::~SmsSend() = default;

WorkersStarted SmsSend::start(SmsAccount account, std::vector<std::string> numbers,
                              const std::vector<std::string>& parts, int workerCount) {
  std::vector<std::vector<std::string>> partsPerNumber(numbers.size(), parts);
  return startPerNumber(std::move(account), std::move(numbers), std::move(partsPerNumber), workerCount);
}

// The two lists are matched by index: partsPerNumber[i] goes to numbers[i].
WorkersStarted SmsSend::startPerNumber(SmsAccount account, std::vector<std::string> numbers,
                                       std::vector<std::vector<std::string>> partsPerNumber, int workerCount) {
  // The job function indexes parts by job without a test, so the list must be as long as the
  // numbers: a shorter one gains empty entries, a longer one loses its tail.
  partsPerNumber.resize(numbers.size());
  Inputs& inputs = *m_inputs;
  inputs.account.provider = cutToCharacters(account.provider, kMaxTextCharacters);
  inputs.account.userName = cutToCharacters(account.userName, kMaxTextCharacters);
  inputs.account.password = cutToCharacters(account.password, kMaxTextCharacters);
  inputs.account.sender = cutToCharacters(account.sender, kMaxTextCharacters);
  // The account texts were copied, not moved, so the parameter still holds the full password;
  // wiping it has to follow the cut above.
  wipe(account.password);
  inputs.numbers = std::move(numbers);
  inputs.parts = std::move(partsPerNumber);
  return m_send.start(
      workerCount, inputs.numbers.size(),
      [&inputs](std::size_t jobIndex, WorkerContext& worker) {
        // All parts are checked before the first is handed over, so a refused third part does not
        // leave a number with the first two.
        for (const std::string& part : inputs.parts[jobIndex]) {
          const std::string problem = filledTextProblem({}, part);
          if (!problem.empty()) return JobResult{false, problem, FailureScope::ThisJob};
        }
        return sendSms(inputs.account, inputs.numbers[jobIndex], inputs.parts[jobIndex], inputs.options,
                       worker.stopFlag());
      },
      inputs.numbers);
}

}  // namespace tolvane::messaging
