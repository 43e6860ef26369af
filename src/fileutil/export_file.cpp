#include "fileutil/export_file.h"

#include <ostream>

#include "app/error_report.h"
#include "base/file_ops.h"
#include "base/host_files.h"

namespace plova {

std::string write_export_file(const std::string& host_path,
                              const std::function<std::string(std::ostream&)>& write) {
  const auto cannot_write = [&host_path](const std::string& message) {
    return "cannot write " + host_path + ": " + std::string(system_reason(message));
  };
  auto file = rt::OutputFile::begin(host_path);
  if (!file) return cannot_write(file.message());
  std::string error;
  {
    rt::HandleWriteBuffer buffer(file->fd());
    std::ostream out(&buffer);
    error = write(out);
  }
  if (!error.empty()) return error;
  const rt::Status committed = file->commit();
  return committed ? std::string() : cannot_write(committed.message());
}

}  // namespace plova
