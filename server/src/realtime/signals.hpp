// Change signals: which topics hear about a changed row (one declarative routing table) and the
// batch that collects one transaction's changes, merged per topic, for publishing after commit.
// Delivery to subscribers is the channel hub's business, not this file's.
#pragma once
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::realtime {

// The columns a changed row of `table` must supply (besides its id) so that its topics can be
// found; null when the table carries no signals.
const std::vector<std::string>* signal_columns(std::string_view table);

class SignalBatch {
 public:
  // One changed row. `id` is the row id (nullopt when unknown: the receivers re-read the whole
  // table); `fields` holds the routing columns named by signal_columns (absent or empty = null);
  // `changed` lists the columns an update wrote (nullptr for inserts and deletes).
  void add(std::string_view table, const std::optional<std::string>& id,
           const std::map<std::string, std::string>& fields,
           const std::vector<std::string>* changed = nullptr);

  bool empty() const { return topics_.empty(); }
  // topic → {tables: {<table>: [ids] | null}}, topics in name order.
  std::vector<std::pair<std::string, nlohmann::json>> payloads() const;

 private:
  struct TableIds {
    bool unknown = false;  // some row of this table came without an id
    std::vector<std::string> ids;
  };
  std::map<std::string, std::map<std::string, TableIds>> topics_;
};

// Where committed batches go (the channel hub; a recorder in tests).
class SignalSink {
 public:
  virtual ~SignalSink() = default;
  // Called after the transaction that produced `batch` has committed, never before.
  virtual void publish(const SignalBatch& batch) = 0;
};

}  // namespace kelvora::realtime
