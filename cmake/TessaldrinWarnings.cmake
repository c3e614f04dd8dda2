# The compiler's warnings for every target of the project. Qt's headers come
# in as system headers, so what is reported is ours. CI turns them into
# errors with TESSALDRIN_WERROR, so a new warning fails the build that brought
# it instead of piling up.
option(TESSALDRIN_WERROR "Treat compiler warnings as errors" OFF)

add_compile_options(-Wall -Wextra -Wshadow)
if(TESSALDRIN_WERROR)
    add_compile_options(-Werror)
endif()
