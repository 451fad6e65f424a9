// Screen files: a graphics page saved to a file, and the "View a screen" action.
#pragma once

namespace screenfile {

void view_screen();

}  // namespace screenfile
