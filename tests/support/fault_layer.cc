// SPDX-License-Identifier: MIT
#include "tests/support/fault_layer.h"

#include <cerrno>
#include <map>
#include <new>
#include <string_view>
#include <utility>

namespace mailbox::io {
namespace {

// Counts the operations that pass the seam and can fail a chosen one, run an action before it, or
// shorten transfers. Fails decides whether an operation goes ahead, and TransferSize then sizes
// its transfers. The free functions at the end set and read one global instance, so a setting
// lasts until it is changed.
class FaultLayer : public Interposer {
 public:
  FaultLayer() { Interpose(this); }

  bool Fails(Operation operation, int fd, const char* path) override {
    ++operations_;
    // Forgets a write that never reached its transfer, so that a later read is not recorded in its
    // place.
    writing_ = -1;
    // The count is already raised here, so an action that arms FailNth(1) strikes the operation
    // after this one.
    if (act_at_ > 0 && operations_ == act_at_) action_();
    const bool struck = fail_at_ > 0 && operations_ == fail_at_;
    // An injected failure goes before the refusal: it keeps its own errno and is reported as
    // struck.
    if (!struck && refuse_unnamed_ && operation == Operation::kOpenUnnamed) {
      errno = EOPNOTSUPP;
      return true;
    }
    if (!struck) {
      // A write that goes ahead asks for its first transfer next, of all
      // its bytes.
      if (operation == Operation::kWrite && recording_) writing_ = fd;
      return false;
    }
    const std::string_view name = path != nullptr ? std::string_view(path) : PathOf(fd);
    try {
      struck_ = Fault{operation, std::string(name)};
    } catch (const std::bad_alloc&) {
      // Without memory for the path the fault still strikes, reported with an empty one.
      struck_ = Fault{operation, std::string()};
    }
    // Set last, since building the string above may change errno.
    errno = fail_errno_;
    return true;
  }

  std::size_t TransferSize(std::size_t n) override {
    // Recorded before halving and only once: a short write of 100 bytes is noted as 100, and its
    // later transfers are not noted.
    if (writing_ >= 0) writes_.push_back({writing_, n});
    writing_ = -1;
    // One byte stays one, so a loop over short transfers still moves on.
    return short_ && n > 1 ? n / 2 : n;
  }

  // Descriptor numbers are reused, so a new open replaces the old path.
  void Opened(int fd, const char* path) override { paths_.insert_or_assign(fd, std::string(path)); }
  void Closed(int fd) override { paths_.erase(fd); }

  void FailNth(std::int64_t n, int error) {
    // Turned into an absolute count: after 40 operations, n = 3 strikes the 43rd. Zero is never
    // reached, as counting starts at 1.
    fail_at_ = n > 0 ? operations_ + n : 0;
    fail_errno_ = error;
    struck_.reset();
  }
  void BeforeNth(std::int64_t n, std::function<void()> action) {
    act_at_ = n > 0 ? operations_ + n : 0;
    action_ = std::move(action);
  }
  void SetShort(bool on) { short_ = on; }
  std::int64_t operations() const { return operations_; }
  void Record(bool on) {
    recording_ = on;
    // Switching off keeps the list, so it can be read after the run.
    if (on) writes_.clear();
  }
  const std::vector<WriteAsked>& writes() const { return writes_; }
  void RefuseUnnamed(bool on) { refuse_unnamed_ = on; }
  const std::optional<Fault>& struck() const { return struck_; }

 private:
  std::string_view PathOf(int fd) const {
    const auto it = paths_.find(fd);
    return it != paths_.end() ? std::string_view(it->second) : std::string_view();
  }

  std::int64_t operations_ = 0;
  std::int64_t fail_at_ = 0;
  int fail_errno_ = EIO;
  std::optional<Fault> struck_;
  std::int64_t act_at_ = 0;
  std::function<void()> action_;
  bool short_ = false;
  bool recording_ = false;
  int writing_ = -1;  // the file of the write whose first transfer is next
  std::vector<WriteAsked> writes_;
  bool refuse_unnamed_ = false;
  // The path each open descriptor was opened by, for the fault report.
  std::map<int, std::string> paths_;
};

// In the seam from the start of the test binary that links this.
FaultLayer g_layer;

}  // namespace

void FailNthOperation(std::int64_t n, int error) { g_layer.FailNth(n, error); }
void BeforeNthOperation(std::int64_t n, std::function<void()> action) {
  g_layer.BeforeNth(n, std::move(action));
}
void SetShortTransfers(bool on) { g_layer.SetShort(on); }
void RefuseUnnamedFiles(bool on) { g_layer.RefuseUnnamed(on); }
std::optional<Fault> StruckFault() { return g_layer.struck(); }
std::int64_t OperationCount() { return g_layer.operations(); }
void RecordWrites(bool on) { g_layer.Record(on); }
std::vector<WriteAsked> RecordedWrites() { return g_layer.writes(); }

}  // namespace mailbox::io
