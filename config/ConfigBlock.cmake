# kiv_config_block(TARGET top|run)
# Appends the configuration block with its as-built values to the target's
# executable after every link, so the block lies in its last 4096 bytes.
# Nothing may strip the file afterwards: the trailer would go with it.
function(kiv_config_block target variant)
  add_dependencies(${target} kiv_append_block)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND $<TARGET_FILE:kiv_append_block> $<TARGET_FILE:${target}> ${variant}
    COMMENT "Configuration block for ${target}"
    VERBATIM)
endfunction()
