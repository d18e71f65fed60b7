; FLOOR.COM: the least that showing a file's first screen can cost on this
; machine, timed as TIMER.COM times SKIM.COM.
;
;     FLOOR base
;
; loads base.TXT into far memory, then times one REPNE SCASB pass over all its
; bytes that counts its CRs, one more for a byte that it has nowhere (the
; end-of-file mark), one REP MOVSW of a page of 80 x 24 cells into video memory
; and one REP MOVSW of the 80 x 25 screen into a save area. base.FLR gets the
; five times, 6 bytes each (tick count, dword, then the counts since the tick,
; word), before and after each step, and then the count of CRs (dword).

        cpu     386
        org     100h

PageWords       equ     80 * 24
ScreenWords     equ     80 * 25
ChunkBytes      equ     8000h

start:
        cld
        mov     sp, stack_top
        mov     bx, image_end + 15
        shr     bx, 4
        mov     ah, 4Ah
        int     21h

        call    read_base_name
        mov     ah, 48h                 ; the save area
        mov     bx, ScreenWords * 2 / 16
        int     21h
        jc      fail
        mov     [save_segment], ax
        mov     ah, 48h                 ; the largest block left, for the text
        mov     bx, 0FFFFh
        int     21h
        mov     ah, 48h
        int     21h
        jc      fail
        mov     [text_segment], ax

        mov     si, ext_text
        call    name_with
        mov     ax, 3D00h
        int     21h
        jc      fail
        mov     bx, ax
        mov     dx, [text_segment]
.load:  push    ds
        mov     ds, dx
        xor     dx, dx
        mov     cx, ChunkBytes
        mov     ah, 3Fh
        int     21h
        mov     dx, ds
        pop     ds
        jc      fail
        movzx   eax, ax
        add     [text_bytes], eax
        add     dx, ChunkBytes / 16
        cmp     ax, ChunkBytes
        je      .load
        mov     ah, 3Eh
        int     21h

        mov     ax, 0003h
        int     10h
        call    pit_mode2
        push    cs
        pop     es
        mov     di, stamps
        call    read_time
        mov     [time_ptr], di

        ; The count of the CRs: one REPNE SCASB from each CR to the next, 65,520
        ; bytes at most a segment.
        mov     al, 13
        call    scan_text
        mov     [crs], ebp
        call    stamp
        ; The same bytes scanned for a byte they do not hold: one REPNE SCASB a
        ; segment. (DOSBox counts a long string instruction as at most what is
        ; left of its millisecond, so this pass costs it next to nothing.)
        mov     al, 1Ah
        call    scan_text
        call    stamp

        mov     ax, 0B800h              ; the page into video memory
        mov     es, ax
        mov     di, 160
        mov     si, page
        mov     cx, PageWords
        rep movsw
        call    stamp

        push    ds                      ; the screen into the save area
        mov     es, [save_segment]
        mov     ax, 0B800h
        mov     ds, ax
        xor     si, si
        xor     di, di
        mov     cx, ScreenWords
        rep movsw
        pop     ds
        call    stamp
        call    pit_mode3

        mov     si, ext_floor
        call    name_with
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      fail
        mov     bx, ax
        mov     cx, 5 * 6 + 4
        mov     dx, stamps
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h

fail:   call    pit_mode3
        mov     dx, failed
        mov     ah, 9
        int     21h
        mov     ax, 4C01h
        int     21h

; Scans the text for AL with REPNE SCASB, on from each byte found; EBP = how
; many were found.
scan_text:
        xor     ebp, ebp
        mov     ebx, [text_bytes]
        mov     dx, [text_segment]
.segment:
        test    ebx, ebx
        jz      .done
        mov     ecx, 0FFF0h
        cmp     ebx, ecx
        jae     .run
        mov     ecx, ebx
.run:   sub     ebx, ecx
        mov     es, dx
        xor     di, di
.next:  repne scasb
        jne     .passed
        inc     ebp
        jcxz    .passed
        jmp     .next
.passed:
        add     dx, 0FFFh
        jmp     .segment
.done:  ret

; Notes the present time after the last one.
stamp:
        push    cs
        pop     es
        mov     di, [time_ptr]
        call    read_time
        mov     [time_ptr], di
        ret

%include "base_name.inc"
%include "pit.inc"

ext_text        db      ".TXT"
ext_floor       db      ".FLR"
failed          db      "FLOOR: the text could not be loaded, or no results written", 13, 10, "$"
                align   4
text_bytes      dd      0
text_segment    dw      0
save_segment    dw      0
time_ptr        dw      0
base_end        dw      0
base_name       times 72 db 0
stamps          times 5 * 6 db 0
crs             dd      0
page            times PageWords dw 1F20h
                align   16
                times 256 db 0
stack_top:
image_end:
