/*
 * Provides the byte source beneath the archive reader, backed either by a file handle it owns or
 * by a caller's memory buffer. IsFile picks the branch in every operation. Both kinds keep a
 * position: the file's own pointer, or m_memoryPosition. Seek moves that position and Read
 * advances it, while ReadAt does both and demands a full read. Positions are kept within 0 to
 * UINT32_MAX.
 */
#include "archive/ZipSource.h"

#include <cstring>

std::unique_ptr<ZipSource> ZipSource::OpenFile(const std::wstring& path) {
  // FILE_SHARE_READ lets others read the package while it is open, but refuses anyone who wants to
  // write to it.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  std::unique_ptr<ZipSource> source(new ZipSource);
  source->m_file.Reset(file);
  return source;
}

std::unique_ptr<ZipSource> ZipSource::FromFileHandle(HANDLE file) {
  HANDLE duplicate = nullptr;
  // The source owns a duplicate, so closing the source leaves the caller's handle valid.
  if (!file || file == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), file, ::GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return nullptr;
  std::unique_ptr<ZipSource> source(new ZipSource);
  source->m_file.Reset(duplicate);
  return source;
}

std::unique_ptr<ZipSource> ZipSource::FromMemory(const void* memory, uint32_t length) {
  std::unique_ptr<ZipSource> source(new ZipSource);
  source->m_memory = static_cast<const uint8_t*>(memory);
  // With a null buffer the length is forced to 0, so every read from it returns 0 bytes.
  source->m_memoryLength = memory ? length : 0;
  return source;
}

bool ZipSource::Seek(int64_t offset, Origin origin) {
  if (IsFile()) {
    // The table is indexed by the Origin value, which puts the entries in the order Begin,
    // Current, End.
    static const DWORD kMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER result;
    if (!::SetFilePointerEx(m_file.Get(), distance, &result, kMethods[static_cast<int>(origin)])) return false;
    // A resulting position above UINT32_MAX counts as failure, matching the memory branch's limit.
    return result.QuadPart >= 0 && result.QuadPart <= UINT32_MAX;
  }
  int64_t base = origin == Origin::Begin ? 0
                 : origin == Origin::Current ? static_cast<int64_t>(m_memoryPosition)
                                             : static_cast<int64_t>(m_memoryLength);
  int64_t target = base + offset;
  // For example, position 100 with Current and offset -200 gives -100, which is refused and leaves
  // the position unchanged. Targets past the end are accepted.
  if (target < 0 || target > static_cast<int64_t>(UINT32_MAX)) return false;
  m_memoryPosition = static_cast<uint64_t>(target);
  return true;
}

int64_t ZipSource::Read(void* buffer, uint32_t length) {
  if (IsFile()) {
    DWORD done = 0;
    // A short count at the end of the file is returned as it is, and -1 means ReadFile itself
    // failed.
    if (!::ReadFile(m_file.Get(), buffer, length, &done, nullptr)) return -1;
    return done;
  }
  // The position may have been sought past the end: nothing is left then, never a wrapped count.
  uint64_t available = m_memoryPosition < m_memoryLength ? m_memoryLength - m_memoryPosition : 0;
  // For example, length 1000 at position 900 with 300 bytes asked for copies 100.
  uint32_t count = static_cast<uint32_t>(available < length ? available : length);
  if (count) std::memcpy(buffer, m_memory + m_memoryPosition, count);
  m_memoryPosition += count;
  return count;
}

bool ZipSource::ReadAt(uint64_t offset, void* buffer, uint32_t length) {
  if (offset > UINT32_MAX) return false;
  if (!Seek(static_cast<int64_t>(offset), Origin::Begin)) return false;
  // A short read counts as failure, so success means all length bytes arrived.
  return Read(buffer, length) == static_cast<int64_t>(length);
}

int64_t ZipSource::Size() {
  // A memory source reports the length it was given, and a failed file query gives -1.
  if (!IsFile()) return m_memoryLength;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(m_file.Get(), &size)) return -1;
  return size.QuadPart;
}
