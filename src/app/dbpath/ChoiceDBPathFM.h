#pragma once

namespace albarium {

// Shows the database file chooser modally under the busy cursor; returns when it closes.
void ShowDBPathForm();

} // namespace albarium
