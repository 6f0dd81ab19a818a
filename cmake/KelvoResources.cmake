# placeholder
function(kelvo_embed_resources target)
endfunction()
