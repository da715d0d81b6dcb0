// The descriptors the idle wait blocks on. Every source of input registers here (the caller's
// link, each sysop keyboard, a listening socket) and may leave again while a call runs, so the
// wait never has to know which concrete sources exist.
#pragma once

#include <cstddef>
#include <vector>

namespace brelk {

// Something that can wake the idle wait: a descriptor that becomes readable when input may be
// waiting, or -1 while it has none (closed, suspended, a fake).
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual int InputDescriptor() const = 0;
};

class InputSources {
 public:
  // A source already registered is not added twice. The source must outlive its registration.
  void Add(const InputSource& source);
  // A source never added is ignored.
  void Remove(const InputSource& source);
  bool Contains(const InputSource& source) const;
  std::size_t Count() const { return sources_.size(); }
  // Each registered source's descriptor as it stands now, those without one left out.
  std::vector<int> Descriptors() const;

 private:
  std::vector<const InputSource*> sources_;
};

}  // namespace brelk
