// A small drive of its own for a test: a tmpfs of a few hundred kilobytes mounted on a directory,
// in a mount namespace of the test process alone (it goes with the process), so that a full disk
// is a real one. Where mounting is not allowed the drive is unavailable, with the reason, and the
// test skips.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace plova::testing {

class SmallDrive {
 public:
  SmallDrive(const std::filesystem::path& at, std::size_t bytes) : at_(at) {
    std::filesystem::create_directories(at_);
    if (::unshare(CLONE_NEWNS) != 0) {
      unavailable_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
      return;
    }
    // Mounts made from here on stay in this process's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      unavailable_ = std::string("mounts cannot be made private: ") + std::strerror(errno);
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("plova-test", at_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      unavailable_ = std::string("a tmpfs cannot be mounted: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDrive() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDrive(const SmallDrive&) = delete;
  SmallDrive& operator=(const SmallDrive&) = delete;

  // Empty when the drive is there; else why it is not.
  const std::string& unavailable() const { return unavailable_; }

  // Gives the drive room for `bytes` in all, as a user who makes room on a full one; false when
  // it cannot be remounted so.
  bool grow(std::size_t bytes) const {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    return mounted_ &&
           ::mount("plova-test", at_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
  }

  // Fills the drive with the file "FILLER" until not one byte more fits.
  void fill() const {
    const int fd = ::open((at_ / "FILLER").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return;
    static const std::string chunk(64 * 1024, 'F');
    for (std::size_t size = chunk.size(); size > 0; size /= 2) {
      while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
      }
    }
    ::close(fd);
  }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string unavailable_;
};

}  // namespace plova::testing
