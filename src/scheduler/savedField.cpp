#include "scheduler/savedField.hpp"

Text savedField(const Text& field) {
  bool readsBackPlainly = field.find_first_of(",\r\n") == Text::npos &&
                          (field.empty() || (field.front() != ' ' && field.front() != '\t' && field.back() != ' '));
  if (readsBackPlainly || field.find('"') != Text::npos) return field;
  // Built directly rather than joined: a field of full length still gets its quotes.
  return "\"" + field + "\"";
}
