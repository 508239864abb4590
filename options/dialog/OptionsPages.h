#pragma once

// The pages of the options dialog, in tab order.
enum class OptionsPage { Profiles = 0, GenerateSetupFiles = 1, Scheduling = 2, Mail = 3 };
