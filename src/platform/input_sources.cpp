// The registry of polled input sources: kept in the order added, so the idle wait's poll set is
// the same from one tick to the next.
#include "platform/input_sources.h"

#include <algorithm>

namespace brelk {

void InputSources::Add(const InputSource& source) {
  if (!Contains(source)) sources_.push_back(&source);
}

void InputSources::Remove(const InputSource& source) { std::erase(sources_, &source); }

bool InputSources::Contains(const InputSource& source) const {
  return std::find(sources_.begin(), sources_.end(), &source) != sources_.end();
}

std::vector<int> InputSources::Descriptors() const {
  std::vector<int> fds;
  fds.reserve(sources_.size());
  for (const InputSource* s : sources_) {
    const int fd = s->InputDescriptor();
    if (fd >= 0) fds.push_back(fd);
  }
  return fds;
}

}  // namespace brelk
