// Which message of the string table reports an Error: what a window shows when an operation
// fails. The file messages follow the cause of a file error; a damaged file is the
// incompatible-document message; a refused entry is its entry error's message; anything without
// a message of its own gets the unexpected-error text, after which the window shows what().
#ifndef DIVVYLOOM_DOCUMENT_ERROR_MESSAGES_H_
#define DIVVYLOOM_DOCUMENT_ERROR_MESSAGES_H_

#include <cstdint>

#include "platform/error.h"
#include "resources/strings.h"

namespace dl {

inline constexpr StringId kUnexpectedErrorMessage{32842};  // "An unexpected error occurred."
inline constexpr StringId kIncompatibleDocumentMessage{32852};

// File messages by cause.
inline constexpr StringId kFileGenericMessage{61729};
inline constexpr StringId kFileNotFoundMessage{61730};
inline constexpr StringId kFileTooManyOpenMessage{61732};
inline constexpr StringId kFileAccessDeniedMessage{61733};
inline constexpr StringId kFileSharingMessage{61739};
inline constexpr StringId kFileDiskFullMessage{61741};

StringId ErrorMessageId(const Error& error);

}  // namespace dl

#endif  // DIVVYLOOM_DOCUMENT_ERROR_MESSAGES_H_
