// The boxed help screen, drawn when the command line names no file or too much.
#pragma once

void ShowHelpScreen();
