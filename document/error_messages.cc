/*
 * Turns an Error into the string table id of the message to show. The error's kind decides first;
 * only a kIo error that is really a FileError goes on to the finer choice by cause, and a refused
 * entry looks up its own text by entry code.
 */
#include "document/error_messages.h"

#include "platform/file.h"
#include "values/entry_errors.h"

namespace dl {

namespace {

StringId FileMessageId(FileCause cause) {
  switch (cause) {
    case FileCause::kNotFound:
      return kFileNotFoundMessage;
    case FileCause::kAccessDenied:
      return kFileAccessDeniedMessage;
    case FileCause::kSharingViolation:
      return kFileSharingMessage;
    case FileCause::kTooManyOpenFiles:
      return kFileTooManyOpenMessage;
    case FileCause::kDiskFull:
      return kFileDiskFullMessage;
    // Both causes leave the switch for the generic file text below.
    case FileCause::kGeneric:
    case FileCause::kEndOfFile:
      break;
  }
  return kFileGenericMessage;
}

}  // namespace

StringId ErrorMessageId(const Error& error) {
  switch (error.kind()) {
    case ErrorKind::kDamaged:
      return kIncompatibleDocumentMessage;
    case ErrorKind::kIo:
      // A kIo error that is not a FileError carries no cause to choose by.
      if (const auto* file = dynamic_cast<const FileError*>(&error))
        return FileMessageId(file->cause());
      return kFileGenericMessage;
    case ErrorKind::kInUse:
      return kFileSharingMessage;
    case ErrorKind::kReadOnly:
      return kFileAccessDeniedMessage;
    case ErrorKind::kRefused:
      // An id that tests false means the entry error has no text.
      if (const StringId id = EntryErrorStringId(static_cast<EntryError>(error.entry_code())))
        return id;
      return kUnexpectedErrorMessage;
    case ErrorKind::kOutOfMemory:
      break;
  }
  return kUnexpectedErrorMessage;
}

}  // namespace dl
