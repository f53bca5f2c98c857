# The one way a folder picks its platform files: name_${MXT_PLATFORM}.cpp,
# listed by name (no globs, no generator expressions).
if(WIN32)
    set(MXT_PLATFORM win32)
else()
    set(MXT_PLATFORM posix)
endif()
