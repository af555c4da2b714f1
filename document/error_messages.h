// Which message of the string table reports an Error: what a window shows when an operation
// fails. The file messages follow the cause of a file error; a damaged file is the
// incompatible-document message; a refused entry is its entry error's message; anything without
// a message of its own gets the unexpected-error text, after which the window shows what().
#ifndef DIVVYLOOM_DOCUMENT_ERROR_MESSAGES_H_
#define DIVVYLOOM_DOCUMENT_ERROR_MESSAGES_H_

#include <cstdint>

#include "platform/error.h"

namespace dl {

inline constexpr uint32_t kUnexpectedErrorMessage = 32842;  // "An unexpected error occurred."
inline constexpr uint32_t kIncompatibleDocumentMessage = 32852;

// File messages by cause.
inline constexpr uint32_t kFileGenericMessage = 61729;
inline constexpr uint32_t kFileNotFoundMessage = 61730;
inline constexpr uint32_t kFileTooManyOpenMessage = 61732;
inline constexpr uint32_t kFileAccessDeniedMessage = 61733;
inline constexpr uint32_t kFileSharingMessage = 61739;
inline constexpr uint32_t kFileDiskFullMessage = 61741;

uint32_t ErrorMessageId(const Error& error);

}  // namespace dl

#endif  // DIVVYLOOM_DOCUMENT_ERROR_MESSAGES_H_
