// errno to run-time error number, in one place, so every file and device failure with the same
// cause is logged under the same number.
#include "core/run_time_error.h"

#include <cerrno>
#include <cstring>

namespace brelk {

int RunTimeErrorNumberFromErrno(int e) {
  switch (e) {
    case ENOENT: return err::kFileNotFound;
    case ENOTDIR: return err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return err::kPathFileAccess;
    case EAGAIN:
    case EBUSY:
    case ETXTBSY: return err::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return err::kDiskFull;
    case EEXIST: return err::kFileAlreadyExists;
    case EMFILE:
    case ENFILE: return err::kTooManyFiles;
    case EXDEV: return err::kRenameAcrossDisks;
    case ENAMETOOLONG:
    case EINVAL: return err::kBadFileName;
    case ENOMEM: return err::kOutOfMemory;
    case ENODEV:
    case ENXIO: return err::kDeviceUnavailable;
    case EBADF: return err::kBadFileNameOrNumber;
    default: return err::kDeviceIo;
  }
}

void ThrowErrno(std::string_view doing) {
  const int e = errno;
  throw RunTimeError(RunTimeErrorNumberFromErrno(e), std::string(doing) + ": " + std::strerror(e));
}

}  // namespace brelk
