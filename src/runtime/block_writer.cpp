#include "runtime/block_writer.h"

#include <utility>

namespace plova::rt {

BlockWriter::BlockWriter(AtomicFile& file, size_t block_bytes, size_t fill_bytes)
    : file_(file), block_bytes_(block_bytes) {
  filling_.reserve(block_bytes + fill_bytes);
  writing_.reserve(block_bytes + fill_bytes);
}

Status BlockWriter::filled() {
  if (filling_.size() < block_bytes_) return Status::ok();
  return hand_over();
}

Status BlockWriter::finish() {
  Status s = hand_over();
  writer_.wait();
  return s ? failure_ : s;
}

Status BlockWriter::hand_over() {
  writer_.wait();
  if (!failure_) return failure_;
  std::swap(filling_, writing_);
  filling_.clear();
  writer_.start(1, [this](size_t, unsigned) {
    if (Status s = file_.append(writing_); !s) failure_ = s;
  });
  return Status::ok();
}

}  // namespace plova::rt
