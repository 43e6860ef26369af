#include "storage/block_writer.h"

#include <utility>

namespace plova::rt {

BlockWriter::BlockWriter(AtomicFile& file, size_t block_bytes, size_t fill_bytes, BlockWork also)
    : file_(file), block_bytes_(block_bytes), also_(std::move(also)), writer_(also_ ? 2 : 1) {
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
  writer_.start(also_ ? 2 : 1, [this](size_t task, unsigned) {
    if (task == 1) {
      also_(writing_);
    } else if (Status s = file_.append(writing_); !s) {
      failure_ = s;
    }
  });
  return Status::ok();
}

}  // namespace plova::rt
