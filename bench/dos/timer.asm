; TIMER.COM: runs SKIM.COM with scripted keys and notes the emulated time of
; every moment that the DOS benchmark measures.
;
;     TIMER base
;
; reads base.KEY (512 bytes: the program's path, NUL-ended, at 0; its command
; tail, a length byte then the text, at 64; the number of keys at 192 and the
; keys from 194 on, a word each, ASCII byte first then scan code) and writes
; base.TIM, 8 bytes an event: its kind, a 0, the tick count (dword) and the
; counts since the tick (word). The kinds:
;
;     S  just before the EXEC of the program
;     A  the program asks for a key (INT 16h), the first time since it was
;        given the last one: it has drawn everything and waits
;     G  a key given (INT 16h function 00h or 10h returns it)
;     E  the EXEC returned: the program has ended
;
; So the first screen is S to the first A, and each key's work is its G to the
; next A (for the last key, to E). When the script's keys are used up every
; answer is Esc.

        cpu     386
        org     100h

MaxEvents       equ     200
KeyFileBytes    equ     512

start:
        cld
        mov     sp, stack_top
        mov     bx, image_end + 15      ; keep only our own image
        shr     bx, 4
        mov     ah, 4Ah
        int     21h

        call    read_base_name
        mov     si, ext_keys
        call    name_with
        mov     ax, 3D00h
        int     21h
        jc      fail
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, KeyFileBytes
        mov     dx, script
        int     21h
        pushf
        mov     ah, 3Eh
        int     21h
        popf
        jc      fail
        mov     word [next_key], script + 194

        mov     ax, 0003h               ; a clean 80 x 25 colour screen
        int     10h

        mov     ax, 3516h
        int     21h
        mov     [old16], bx
        mov     [old16 + 2], es
        mov     ax, 2516h
        mov     dx, int16
        int     21h

        call    pit_mode2
        mov     [exec_block + 4], cs
        mov     [exec_block + 8], cs
        mov     [exec_block + 12], cs
        mov     [saved_sp], sp
        mov     [saved_ss], ss
        mov     al, 'S'
        call    note
        push    cs
        pop     es
        mov     bx, exec_block
        mov     dx, script              ; the path, NUL-ended, at 0
        mov     ax, 4B00h
        int     21h
        cli
        mov     ss, [cs:saved_ss]
        mov     sp, [cs:saved_sp]
        sti
        cld
        push    cs
        pop     ds
        push    cs
        pop     es
        mov     al, 'E'
        call    note
        call    pit_mode3

        push    ds
        lds     dx, [old16]
        mov     ax, 2516h
        int     21h
        pop     ds

        mov     si, ext_times
        call    name_with
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      fail
        mov     bx, ax
        mov     cx, [event_ptr]
        sub     cx, events
        mov     dx, events
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h

fail:   mov     dx, failed
        mov     ah, 9
        int     21h
        mov     ax, 4C01h
        int     21h

%include "base_name.inc"

; Notes an event of kind AL at the present time. Keeps every register.
note:
        push    di
        push    es
        push    cs
        pop     es
        mov     di, [cs:event_ptr]
        cmp     di, events + MaxEvents * 8
        jae     .full
        add     word [cs:event_ptr], 8
        mov     [es:di], al
        mov     byte [es:di + 1], 0
        add     di, 2
        call    read_time
.full:  pop     es
        pop     di
        ret

; ---- INT 16h: keys from the script ------------------------------------------------
int16:
        cmp     ah, 00h
        je      .read
        cmp     ah, 10h
        je      .read
        cmp     ah, 01h
        je      .status
        cmp     ah, 11h
        je      .status
        jmp     far [cs:old16]
.status:
        call    asked
        call    peek_key
        push    bp
        mov     bp, sp
        and     word [bp + 6], 0FFBFh   ; zero flag clear: a key is waiting
        pop     bp
        iret
.read:  call    asked
        call    peek_key
        cmp     word [cs:keys_left], 0
        je      .given
        dec     word [cs:keys_left]
        add     word [cs:next_key], 2
.given: mov     byte [cs:waiting], 0
        push    ax
        mov     al, 'G'
        call    note
        pop     ax
        iret

; The first request since the last key was given is noted.
asked:
        cmp     byte [cs:waiting], 0
        jne     .done
        mov     byte [cs:waiting], 1
        push    ax
        mov     al, 'A'
        call    note
        pop     ax
.done:  ret

; AX = the next key of the script, or Esc when none is left.
peek_key:
        mov     ax, 011Bh
        cmp     word [cs:keys_left], 0
        je      .done
        push    si
        mov     si, [cs:next_key]
        mov     ax, [cs:si]
        pop     si
.done:  ret

%include "pit.inc"

ext_keys        db      ".KEY"
ext_times       db      ".TIM"
failed          db      "TIMER: no key file, or no results written", 13, 10, "$"

exec_block      dw      0
                dw      script + 64, 0  ; the tail, from the key file
                dw      5Ch, 0
                dw      6Ch, 0
waiting         db      0
                align   2
keys_left       equ     script + 192
next_key        dw      0
event_ptr       dw      events
old16           dd      0
saved_sp        dw      0
saved_ss        dw      0
base_end        dw      0
base_name       times 72 db 0
script          times KeyFileBytes db 0
events          times MaxEvents * 8 db 0
                align   16
                times 256 db 0
stack_top:
image_end:
