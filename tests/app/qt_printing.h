// Lets GoogleTest print Qt strings in failure messages.
#ifndef DIVVYLOOM_TESTS_APP_QT_PRINTING_H_
#define DIVVYLOOM_TESTS_APP_QT_PRINTING_H_

#include <QString>
#include <QStringList>
#include <ostream>

// GoogleTest finds these overloads by argument-dependent lookup, so they sit in QString's global
// namespace.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '{';
  // A list of a and b prints {"a" "b" }.
  for (const QString& s : l) *os << '"' << s.toStdString() << "\" ";
  *os << '}';
}

#endif  // DIVVYLOOM_TESTS_APP_QT_PRINTING_H_
