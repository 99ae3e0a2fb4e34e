// The fields of a POSIX tar header block (ustar), which the writer and the reader share.
#ifndef QORSIM_TARFORMAT_H
#define QORSIM_TARFORMAT_H

#include <cstddef>

namespace qorsim::tar {

inline constexpr std::size_t kBlock = 512;

struct sField {
    std::size_t offset;
    std::size_t size;
};

inline constexpr sField kName{0, 100};
inline constexpr sField kMode{100, 8};
inline constexpr sField kUid{108, 8};
inline constexpr sField kGid{116, 8};
inline constexpr sField kSize{124, 12};
inline constexpr sField kMtime{136, 12};
inline constexpr sField kChecksum{148, 8};
inline constexpr std::size_t kTypeOffset = 156;
inline constexpr sField kLinkName{157, 100};
inline constexpr sField kMagic{257, 6};
inline constexpr sField kVersion{263, 2};
inline constexpr sField kPrefix{345, 155};

inline constexpr char kRegular = '0';
inline constexpr char kSymlink = '2';
inline constexpr char kDirectory = '5';
inline constexpr char kPaxHeader = 'x';  // records for the next entry: path, linkpath, ...

}  // namespace qorsim::tar

#endif
