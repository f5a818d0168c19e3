/*
 * Gives the variable names one spelling each, so that the code reading a variable and the code
 * writing it cannot drift apart. The string is the contract with project and configuration files:
 * renaming a constant affects only the code, while changing its string makes existing files'
 * variables unreachable under it. The constants hold names, not values; a value is looked up
 * separately, for example through GetProjectVariableValue for PV names or
 * GetEffectiveVariableValueInActiveConfig for CV names. Being inline, they can be included in many
 * sources without duplicate definitions.
 */
#pragma once

// Names of the variables the studio reads and writes. The prefix tells where a variable
// lives: PREFS and PV in the project file, CV in configuration files, BV predefined on
// every interpreter that runs a project script or configuration.

inline constexpr const char* PREFS_AUTOREBUILD_DLLS = "AUTOREBUILD_DLLS";
inline constexpr const char* PREFS_KEEP_AUDIO = "KEEP_AUDIO";
inline constexpr const char* PREFS_AUTO_LOCATE_TO_ACTIVE_TEXT = "AUTO_LOCATE_TO_ACTIVE_TEXT";

inline constexpr const char* PV_ACTIVE_CONFIG = "ACTIVE_CONFIG";
// Path relative to the project directory. The release archive stores the file under its own name
// with the extension ".nfo"; an empty value leaves it out with a warning in the log.
inline constexpr const char* PV_PROJECT_INFO_FILE = "PROJECT_INFO_FILE";
// Relative to the project directory as well, and equally optional in the release archive, where
// the file keeps its name without directories.
inline constexpr const char* PV_PROJECT_SCREENSHOT = "PROJECT_SCREENSHOT";

inline constexpr const char* CV_PARENT_CONFIG = "PARENT_CONFIG";
inline constexpr const char* CV_TIME_BASE = "TIME_BASE";
inline constexpr const char* CV_LOOP_START = "LOOP_START";
inline constexpr const char* CV_LOOP_END = "LOOP_END";
inline constexpr const char* CV_LOOP_ENABLED = "LOOP_ENABLED";
inline constexpr const char* CV_MUSIC_4KLANG_INC_FILE = "MUSIC_4KLANG_INC_FILE";
inline constexpr const char* CV_MUSIC_BEATS_PER_BAR = "MUSIC_BEATS_PER_BAR";
inline constexpr const char* CV_PROD_END_TIME = "PROD_END_TIME";
// Relative to the project directory. The engine works with a copy taken by RefreshShaderFileName,
// so a new value has no effect on reloading or video export until that has run.
inline constexpr const char* CV_SHADER_FILE = "SHADER_FILE";
inline constexpr const char* CV_USE_TIME_UNIFORM = "USE_TIME_UNIFORM";
inline constexpr const char* CV_TIME_UNIFORM_NAME = "TIME_UNIFORM_NAME";
inline constexpr const char* CV_USE_RESOLUTION_UNIFORM = "USE_RESOLUTION_UNIFORM";
inline constexpr const char* CV_RESOLUTION_UNIFORM_NAME = "RESOLUTION_UNIFORM_NAME";
inline constexpr const char* CV_AUDIO_BUFFER_ALLOCATED_LENGTH = "AUDIO_BUFFER_ALLOCATED_LENGTH";
inline constexpr const char* CV_AUDIO_DELAY = "AUDIO_DELAY";
inline constexpr const char* CV_AUDIO_SAMPLING_RATE = "AUDIO_SAMPLING_RATE";
inline constexpr const char* CV_TIME_DIVIDER = "TIME_DIVIDER";
inline constexpr const char* CV_TIME_DIVIDER_INT = "TIME_DIVIDER_INT";
inline constexpr const char* CV_USE_TIME_DIVIDER_IN_X86_CODE = "USE_TIME_DIVIDER_IN_X86_CODE";
// Both resolution values are stored as text. GetConfiguredResolution reports 0 for a side whose
// text is not a positive integer.
inline constexpr const char* CV_RESOLUTION_X = "RESOLUTION_X";
inline constexpr const char* CV_RESOLUTION_Y = "RESOLUTION_Y";
inline constexpr const char* CV_TWO_PASS_RENDERING = "TWO_PASS_RENDERING";
inline constexpr const char* CV_FRAME_TO_TEXTURE = "FRAME_TO_TEXTURE";
inline constexpr const char* CV_USE_MIPMAP = "USE_MIPMAP";
inline constexpr const char* CV_SECOND_PASS_NEGATIVE_TIME = "SECOND_PASS_NEGATIVE_TIME";
inline constexpr const char* CV_USE_TEXTS = "USE_TEXTS";
inline constexpr const char* CV_USE_TEXTS_UNIFORM = "USE_TEXTS_UNIFORM";
inline constexpr const char* CV_TEXTS_UNIFORM_NAME = "TEXTS_UNIFORM_NAME";
inline constexpr const char* CV_TEXT_BITMAP_RESOLUTION_X = "TEXT_BITMAP_RESOLUTION_X";
inline constexpr const char* CV_TEXT_BITMAP_RESOLUTION_Y = "TEXT_BITMAP_RESOLUTION_Y";
inline constexpr const char* CV_TEXT_FONT_NAME = "TEXT_FONT_NAME";
inline constexpr const char* CV_TEXT_FONT_SIZE = "TEXT_FONT_SIZE";
inline constexpr const char* CV_TEXT_FONT_STRIKEOUT = "TEXT_FONT_STRIKEOUT";
inline constexpr const char* CV_TEXT_FONT_UNDERLINE = "TEXT_FONT_UNDERLINE";
inline constexpr const char* CV_TEXT_FONT_ITALIC = "TEXT_FONT_ITALIC";
inline constexpr const char* CV_TEXT_FONT_WEIGHT = "TEXT_FONT_WEIGHT";
inline constexpr const char* CV_TEXT_FONT_ORIENTATION = "TEXT_FONT_ORIENTATION";
inline constexpr const char* CV_TEXT_FONT_ESCAPEMENT = "TEXT_FONT_ESCAPEMENT";
inline constexpr const char* CV_TEXT_FONT_WIDTH = "TEXT_FONT_WIDTH";
inline constexpr const char* CV_TEXT_CHARACTER_EXTRA_SPACING = "TEXT_CHARACTER_EXTRA_SPACING";
inline constexpr const char* CV_USE_WIDECHAR_TEXTS = "USE_WIDECHAR_TEXTS";
inline constexpr const char* CV_EXE_LINKER_PROGRAM = "EXE_LINKER_PROGRAM";
// Relative to the project directory, and possibly with subdirectories. Other file names derive
// from it: "demo.exe" leads to the size report "demo.exe.report.html" and the archive
// "demo.exe.zip". An empty value means that there is no release executable.
inline constexpr const char* CV_OUTPUT_EXE_NAME = "OUTPUT_EXE_NAME";
inline constexpr const char* CV_CRINKLER_ORDERTRIES = "CRINKLER_ORDERTRIES";

inline constexpr const char* BV_PROGRAM_DIR = "PROGRAM_DIR";
inline constexpr const char* BV_PROJECT_DIR = "PROJECT_DIR";
inline constexpr const char* BV_PROJECT_FILE = "PROJECT_FILE";
inline constexpr const char* BV_CONFIG_FILE = "CONFIG_FILE";
inline constexpr const char* BV_SOURCE_FILE = "SOURCE_FILE";
inline constexpr const char* BV_DESTINATION_FILE = "DESTINATION_FILE";
