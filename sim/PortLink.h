#pragma once

#include <string>

namespace quorvex::sim {

// A fixed path for the pseudo-terminal, whose own name changes from run to run: a symbolic link
// that a host's settings or scripts can name.

// Makes `link` point to `target`, replacing a link already there in one step (a host never finds
// the name missing). Never replaces anything that is not a symbolic link. False with *error set
// when it cannot.
bool MakePortLink(const std::string& link, const std::string& target, std::string* error);

// Removes `link` if it still points to `target`: another instrument may have taken the name since.
void RemovePortLink(const std::string& link, const std::string& target);

}  // namespace quorvex::sim
